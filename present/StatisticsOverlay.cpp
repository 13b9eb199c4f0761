/*
 * Turns the frame statistics into the rows of a text overlay. refresh takes a snapshot of
 * FrameStats counters, latencies, sound figures and pass timings into a StatisticsFigures, which
 * covers the interval since the previous refresh. statisticsRows then formats that snapshot into
 * name/value rows. draw refreshes at most once per REFRESH_US while the overlay is visible and
 * draws the last rows. toggle switches the pass timer on and off with the overlay, and showing the
 * overlay refreshes at once.
 */
#include "present/StatisticsOverlay.h"

#include "core/FormatString.h"

#include <algorithm>

// Nearest rank, as the frame statistics' summary has it.
static uint32_t percentile(std::vector<uint32_t> values, int p)
{
    if (values.empty())
        return 0;
    // Rank is ceil(n * p / 100): with 10 values, p50 gives rank 5 and p99 gives (990 + 99) / 100 =
    // 10, the largest value.
    size_t rank = (values.size() * (size_t)p + 99) / 100;
    // Rank 0 only comes from p = 0; it is raised to 1 so that rank - 1 stays in range.
    rank = rank == 0 ? 1 : rank;
    // nth_element reorders its input, which is why values is taken by value and the caller's
    // vector is left alone.
    std::nth_element(values.begin(), values.begin() + (rank - 1), values.end());
    return values[rank - 1];
}

static std::string latencyText(const std::vector<uint32_t>& microseconds)
{
    if (microseconds.empty())
        return "no frame shown";
    return formatString("p50 %.2f ms   p99 %.2f ms", percentile(microseconds, 50) / 1000.0,
                        percentile(microseconds, 99) / 1000.0);
}

OverlayPanel::Rows statisticsRows(const StatisticsFigures& f)
{
    // An interval of zero or less would divide by zero, so it counts as one second.
    double seconds = f.seconds > 0.0 ? f.seconds : 1.0;
    auto perSecond = [seconds](uint64_t later, uint64_t earlier) {
        // A counter lower than before gives 0 rather than a huge unsigned difference. Presented
        // going from 100 to 130 over 0.5 s gives 60.0 frames/s.
        return later >= earlier ? (later - earlier) / seconds : 0.0;
    };
    uint64_t shown = f.now.presented >= f.before.presented ? f.now.presented - f.before.presented : 0;
    // Both drop causes summed; the same sum of the earlier counts gives the combined per-second
    // rate.
    uint64_t droppedInAll = f.now.droppedCard + f.now.droppedHandover;

    OverlayPanel::Rows rows;
    rows.push_back({ "Source", f.source.empty() ? "(unknown)" : f.source });
    rows.push_back({ "Shown", formatString("%.1f frames/s, %llu in all", perSecond(f.now.presented, f.before.presented),
                                           (unsigned long long)f.now.presented) });
    rows.push_back({ "Dropped",
                     formatString("%.1f/s: card queue %.1f, hand-over %.1f; %llu in all",
                                  perSecond(droppedInAll, f.before.droppedCard + f.before.droppedHandover),
                                  perSecond(f.now.droppedCard, f.before.droppedCard),
                                  perSecond(f.now.droppedHandover, f.before.droppedHandover),
                                  (unsigned long long)droppedInAll) });
    rows.push_back({ "Arrival to upload", latencyText(f.uploadUs) });
    rows.push_back({ "Arrival to swap", latencyText(f.swapUs) });
    uint64_t work = f.now.workNanoseconds >= f.before.workNanoseconds ? f.now.workNanoseconds - f.before.workNanoseconds : 0;
    // Mean work per frame shown in the interval: 90,000,000 ns over 30 frames is 3.00 ms. With no
    // frame shown, the text replaces the figure and avoids dividing by zero.
    rows.push_back({ "Frame work", shown ? formatString("%.2f ms a frame, upload to swap", work / 1e6 / shown)
                                         : std::string("no frame shown") });
    if (f.passesMeasured) {
        std::string text;
        for (int i = 0; i < PassTimer::PASS_COUNT; ++i) {
            // Passes that drew no frame are skipped; the rest show their mean milliseconds per
            // frame.
            if (f.passes.frames[i] == 0)
                continue;
            text += text.empty() ? "" : ", ";
            text += formatString("%s %.2f", PassTimer::passName((PassTimer::Pass)i),
                                 f.passes.milliseconds[i] / f.passes.frames[i]);
        }
        // Without timer queries the measured text is discarded, whatever it held.
        if (!f.timerQueries)
            text = "not measured: no timer queries";
        else
            text = text.empty() ? std::string("no pass drawn") : text + " ms";
        rows.push_back({ "GPU per pass", text });
    }
    // Unlike the other latency rows, this histogram covers everything since start and not just the
    // interval.
    if (f.finish && f.finish->total > 0)
        rows.push_back({ "Arrival to GPU done",
                         formatString("p50 %.2f ms   p99 %.2f ms (every %dth frame, since start)",
                                      f.finish->percentile(50) / 1000.0, f.finish->percentile(99) / 1000.0,
                                      (int)FrameStats::FINISH_SAMPLE) });
    bool anySound = false;
    for (int i = 0; f.soundAttached && i < SoundStatistics::STREAM_COUNT; ++i) {
        const SoundStatistics::Figures& sound = f.sound[i];
        // Streams with no measurement get no row; if none has any, a single Sound row says why.
        if (sound.measurements == 0)
            continue;
        anySound = true;
        rows.push_back({ std::string("Sound ") + SoundStatistics::streamName((SoundStatistics::Stream)i),
                         formatString("buffered %.1f ms (p99 %.1f), %llu cuts, %llu silences", sound.bufferedMsP50,
                                      sound.bufferedMsP99, (unsigned long long)sound.cuts,
                                      (unsigned long long)sound.silences) });
    }
    if (!anySound)
        rows.push_back({ "Sound", f.soundAttached ? "nothing played yet" : "off" });
    return rows;
}

bool StatisticsOverlay::toggle()
{
    visible = !visible;
    // The timestamps cost a little; only while someone looks.
    if (passTimer)
        passTimer->setEnabled(visible);
    if (visible) {
        // The first figures at once, over whatever the interval since the last look.
        refresh();
    }
    return visible;
}

void StatisticsOverlay::refresh()
{
    StatisticsFigures figures;
    figures.source = source;
    // Seconds are read before the timer restarts, so the interval ends exactly where the next one
    // begins.
    figures.seconds = sinceRefresh.elapsedMicroseconds() / 1e6;
    sinceRefresh = Timer();
    figures.before = last;
    figures.now = frameStats.counts();
    // This must come before last is updated: last.presented still marks where the previous
    // interval ended, so only frames presented since then are collected.
    frameStats.recentLatencies(last.presented, &figures.uploadUs, &figures.swapUs);
    if (frameStats.keepsSummary())
        figures.finish = &frameStats.finishLatency();
    if (const SoundStatistics* sound = frameStats.soundSource()) {
        figures.soundAttached = true;
        for (int i = 0; i < SoundStatistics::STREAM_COUNT; ++i)
            figures.sound[i] = sound->figures((SoundStatistics::Stream)i);
    }
    last = figures.now;
    if (passTimer && passTimer->isEnabled()) {
        figures.passesMeasured = true;
        figures.timerQueries = passTimer->isSupported();
        figures.passes = passTimer->takeTotals();
    }
    shownRows = statisticsRows(figures);
}

void StatisticsOverlay::draw(int width, int height)
{
    if (!visible)
        return;
    // Refreshes at most every REFRESH_US; between refreshes the stored rows are drawn again.
    if (sinceRefresh.elapsedMicroseconds() >= REFRESH_US)
        refresh();
    panel.draw(shownRows, OverlayPanel::BOTTOM_LEFT, width, height, OverlayPanel::textPixelsFor(height));
}
