#pragma once

#include "platform/decklink/DeckLinkAPI.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MediaSettings.h"

#include <memory>

// The driver of the media card: opens the sources at once, so that a wrong URL,
// format or option ends start-up before anything else starts, and then hands
// out one card over them per device iterator.
class MediaDriver {
public:
    // Throws MediaOpenError. `notices` may be null and must outlive the driver.
    MediaDriver(const MediaSettings& settings, MediaNotices* notices);
    ~MediaDriver();
    MediaDriver(const MediaDriver&) = delete;
    MediaDriver& operator=(const MediaDriver&) = delete;

    // A referenced iterator whose one device is the media card.
    IDeckLinkIterator* createIterator();

    // The log lines that describe the sources.
    std::string description() const;

private:
    std::unique_ptr<MediaInput> picture;
    std::unique_ptr<MediaInput> sound;
    MediaNotices* notices;
};
