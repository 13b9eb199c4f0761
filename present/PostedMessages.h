#pragma once

#include "platform/media/MediaSettings.h"

#include <mutex>
#include <string>
#include <vector>

class MessageOverlay;

// On-screen messages from other threads (the media card's notices): posted
// there, shown by the main thread, which alone draws the message overlay.
class PostedMessages : public MediaNotices {
public:
    static constexpr double REDRAW_SECONDS = 11.0;  // a message's life on screen and its exit

    void showNotice(const std::string& text) override;

    // Main thread: hands the posted messages to the overlay. True while the
    // picture should be drawn again without a new frame (the source may have
    // stopped) so that messages appear, move and leave.
    bool showPosted(MessageOverlay& messages);

private:
    std::mutex mutex;
    std::vector<std::string> posted;
    double lastPostSeconds = -1.0;
    double lastRedrawSeconds = 0.0;
};
