#include "platform/decklink/CardSettings.h"

#include "core/Assert.h"

#include <cstdlib>
#include <cstring>

static std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void parseCardModes(const char* list, BMDDisplayModeSupport modeSupport[CAPTURE_MODE_COUNT])
{
    for (int row = 0; row < CAPTURE_MODE_COUNT; ++row)
        modeSupport[row] = list ? bmdDisplayModeNotSupported : bmdDisplayModeSupported;
    if (!list)
        return;

    std::string text = list;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string token = text.substr(begin, end - begin);
        begin = end + 1;
        if (token.empty())
            continue;

        BMDDisplayModeSupport support = bmdDisplayModeSupported;
        if (token.back() == '*') {
            support = bmdDisplayModeSupportedWithConversion;
            token.pop_back();
        }
        int found = -1;
        for (int row = 0; row < CAPTURE_MODE_COUNT; ++row)
            if (token == captureModes[row].token)
                found = row;
        RT_ASSERT(found >= 0, "Unknown mode token \"" << token << "\" in VEXA_CARD_MODES.");
        modeSupport[found] = support;
    }
}

CardSettings readCardSettings()
{
    CardSettings settings;
    settings.cardInstalled = environmentText("VEXA_CARD") != "none";
    settings.videoFile = environmentText("VEXA_CARD_VIDEO");
    settings.audioFile = environmentText("VEXA_CARD_AUDIO");
    parseCardModes(std::getenv("VEXA_CARD_MODES"), settings.modeSupport);
    return settings;
}
