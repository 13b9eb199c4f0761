#pragma once

#include <string>
#include <vector>

// One source as the command line names it: FFmpeg's URL, input format and
// options ("KEY=VALUE", as FFmpeg names them).
struct MediaInputSettings {
    std::string url;
    std::string format;  // empty: probed
    std::vector<std::string> options;
};

// What the media card reads: the picture (and its sound) from `video`, the
// sound from `audio` instead when its URL is set.
struct MediaSettings {
    MediaInputSettings video;
    MediaInputSettings audio;
};

// Shows a message about the source on screen. Called on the card's threads;
// the implementation hands the text over to whoever draws it.
class MediaNotices {
public:
    virtual void showNotice(const std::string& text) = 0;

protected:
    ~MediaNotices() = default;
};
