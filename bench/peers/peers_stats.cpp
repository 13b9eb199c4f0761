// Figures of one viewer from the source's and the watcher's logs.
//
//   peers_stats SOURCE_LOG SEEN_LOG SKIP_SECONDS SECONDS
//
// Counts the frames due from SKIP_SECONDS after the start for SECONDS (the
// viewer's start-up left out) and prints one line of key=value:
//   due      frames due in the window (taken by the viewer or skipped)
//   read     of those, frames the viewer read from the FIFO
//   shown    of those, frames that appeared in the window
//   fps      shown / SECONDS
//   share    shown / due, percent
//   p50 p90 max   latency in ms of the shown ones: first sight - due time
//   invalid  watcher reads without a valid stamp
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SOURCE_LOG SEEN_LOG SKIP_SECONDS SECONDS\n", argv[0]);
        return 2;
    }
    FILE* source = std::fopen(argv[1], "r");
    FILE* seenLog = std::fopen(argv[2], "r");
    if (!source || !seenLog) {
        std::fprintf(stderr, "peers_stats: cannot read %s\n", source ? argv[2] : argv[1]);
        return 1;
    }
    double skip = std::atof(argv[3]), seconds = std::atof(argv[4]);

    char kind[16];
    long long number, due, end;
    long long start = -1, period = 0;
    std::map<long long, long long> dueOf;  // every frame due in the window
    long long read = 0;
    if (std::fscanf(source, "%15s %lld %lld", kind, &start, &period) != 3 || std::strcmp(kind, "start")) {
        std::fprintf(stderr, "peers_stats: %s has no start line\n", argv[1]);
        return 1;
    }
    const long long from = start + (long long)(skip * 1e9), to = from + (long long)(seconds * 1e9);
    while (std::fscanf(source, "%15s %lld %lld", kind, &number, &due) == 3) {
        bool written = !std::strcmp(kind, "frame");
        if (written && std::fscanf(source, "%lld", &end) != 1)
            break;
        if (due < from || due >= to)
            continue;
        dueOf[number] = due;
        read += written;
    }

    std::map<long long, long long> firstSeen;
    long long reads = 0, invalid = 0, seen;
    while (std::fscanf(seenLog, "%15s", kind) == 1) {
        if (!std::strcmp(kind, "seen") && std::fscanf(seenLog, "%lld %lld", &number, &seen) == 2) {
            if (!firstSeen.count(number))
                firstSeen[number] = seen;
        } else if (!std::strcmp(kind, "reads") && std::fscanf(seenLog, "%lld invalid %lld", &reads, &invalid) == 2) {
        }
    }

    std::vector<double> latencies;
    for (const auto& frame : dueOf) {
        auto shown = firstSeen.find(frame.first);
        if (shown != firstSeen.end())
            latencies.push_back((shown->second - frame.second) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](int p) {
        if (latencies.empty())
            return 0.0;
        size_t rank = (latencies.size() * (size_t)p + 99) / 100;  // nearest rank
        return latencies[std::max<size_t>(rank, 1) - 1];
    };
    std::printf("due=%zu read=%lld shown=%zu fps=%.1f share=%.1f p50=%.1f p90=%.1f max=%.1f invalid=%lld\n",
                dueOf.size(), read, latencies.size(), latencies.size() / seconds,
                dueOf.empty() ? 0.0 : 100.0 * latencies.size() / dueOf.size(), percentile(50), percentile(90),
                latencies.empty() ? 0.0 : latencies.back(), invalid);
    return 0;
}
