/*
 * Finds the peak absolute sample in the first or last quarter second of raw 32-bit float audio.
 */
#include "support/Recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

float loudestInAQuarterSecond(const std::string& recording, bool atTheEnd)
{
    std::vector<float> samples(recording.size() / 4);
    std::memcpy(samples.data(), recording.data(), samples.size() * 4);
    // 48000 / 4 × 6 = 72000 floats, a quarter second of six interleaved channels.
    size_t quarterSecond = std::min<size_t>(48000 / 4 * 6, samples.size());
    // When the recording is shorter than that, quarterSecond is its whole length and from is 0
    // either way.
    size_t from = atTheEnd ? samples.size() - quarterSecond : 0;
    float loudest = 0.0f;
    for (size_t i = from; i < from + quarterSecond; ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    return loudest;
}
