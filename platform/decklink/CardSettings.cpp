/*
 * Reads the software card's description from environment variables and parses the mode and fault
 * lists into CardSettings. Both lists are split by listEntries, which drops empty entries. An
 * unknown token or a malformed fault fails a runtime assertion, and faults come out sorted by
 * start time.
 */
#include "platform/decklink/CardSettings.h"

#include "core/Assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

static std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The non-empty entries of a comma-separated list.
static std::vector<std::string> listEntries(const char* list)
{
    std::vector<std::string> entries;
    std::string text = list;
    size_t begin = 0;
    // The loop runs while begin <= size so the piece after the last comma is seen; for "a,," it
    // yields only "a", the empty pieces being skipped by end > begin.
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            entries.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return entries;
}

void parseCardModes(const char* list, BMDDisplayModeSupport modeSupport[CAPTURE_MODE_COUNT])
{
    // Unset: every mode is native; set: each mode starts unsupported and only listed ones gain
    // support.
    for (int row = 0; row < CAPTURE_MODE_COUNT; ++row)
        modeSupport[row] = list ? bmdDisplayModeNotSupported : bmdDisplayModeSupported;
    if (!list)
        return;

    for (std::string token : listEntries(list)) {
        BMDDisplayModeSupport support = bmdDisplayModeSupported;
        // Tokens are never empty here, so back() always has a character.
        if (token.back() == '*') {
            support = bmdDisplayModeSupportedWithConversion;
            token.pop_back();
        }
        int found = -1;
        for (int row = 0; row < CAPTURE_MODE_COUNT; ++row)
            if (token == captureModes[row].token)
                found = row;
        RT_ASSERT(found >= 0, "Unknown mode token \"" << token << "\" in VEXA_CARD_MODES.");
        // A token listed twice keeps its last marking.
        modeSupport[found] = support;
    }
}

// Beyond these the times in nanoseconds and the frame count would not fit
// the integers the card counts in (inf and 1e10 once did nothing at all).
static const double MAX_FAULT_SECONDS = 1e6;
static const double MAX_BURST_FRAMES = 1e5;

// A number of seconds or frames with an optional 's'; false if it is not one.
static bool parseAmount(const std::string& text, double* value)
{
    // Example: "2.5s" becomes 2.5, while "s", "-1", "3x" and "inf" fail, the last because it
    // exceeds MAX_FAULT_SECONDS; NaN fails both comparisons.
    std::string digits = text;
    if (!digits.empty() && digits.back() == 's')
        digits.pop_back();
    if (digits.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(digits.c_str(), &end);
    return *end == '\0' && *value >= 0.0 && *value <= MAX_FAULT_SECONDS;
}

std::vector<CardFault> parseCardFaults(const char* list)
{
    std::vector<CardFault> faults;
    if (!list)
        return faults;
    for (const std::string& entry : listEntries(list)) {
        // For "pause@3:2": at is 5 and colon is 7, giving name "pause", when "3" and amount "2";
        // without '@', when is empty and parseAmount rejects it.
        size_t at = entry.find('@');
        size_t colon = entry.find(':', at == std::string::npos ? 0 : at);
        std::string name = entry.substr(0, at);
        std::string when = at == std::string::npos ? "" : entry.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1);
        std::string amount = colon == std::string::npos ? "" : entry.substr(colon + 1);

        CardFault fault = { CardFault::PAUSE, 0.0, 0.0 };
        bool valid = parseAmount(when, &fault.atSeconds);
        if (name == "pause") {
            valid = valid && parseAmount(amount, &fault.amount);
        } else if (name == "burst") {
            fault.kind = CardFault::BURST;
            // Burst amounts pass parseAmount's seconds limit first, then the frame range.
            valid = valid && parseAmount(amount, &fault.amount) && fault.amount >= 1.0 && fault.amount <= MAX_BURST_FRAMES;
        } else if (name == "format") {
            fault.kind = CardFault::FORMAT_CHANGE;
            // A format fault takes no amount.
            valid = valid && colon == std::string::npos;
        } else {
            valid = false;
        }
        RT_ASSERT(valid, "Bad fault \"" << entry << "\" in VEXA_CARD_FAULTS. (Times are seconds from 0 to "
                                       << MAX_FAULT_SECONDS << ", bursts 1 to " << MAX_BURST_FRAMES << " frames.)");
        faults.push_back(fault);
    }
    // stable_sort keeps faults with equal times in the order they were listed.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const CardFault& a, const CardFault& b) { return a.atSeconds < b.atSeconds; });
    return faults;
}

CardSettings readCardSettings()
{
    CardSettings settings;
    // An unset VEXA_CARD reads as empty, so only the exact text none removes the card.
    settings.cardInstalled = environmentText("VEXA_CARD") != "none";
    settings.videoFile = environmentText("VEXA_CARD_VIDEO");
    settings.audioFile = environmentText("VEXA_CARD_AUDIO");
    parseCardModes(std::getenv("VEXA_CARD_MODES"), settings.modeSupport);
    settings.faults = parseCardFaults(std::getenv("VEXA_CARD_FAULTS"));
    return settings;
}
