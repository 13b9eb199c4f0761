#pragma once

#include "core/Timer.h"

#include <string>
#include <vector>

// The on-screen confirmation messages: at most the five newest, stacked at the
// top left of the picture on a translucent band, each gliding into place and
// dropping out after ten seconds. One process-wide instance, main thread only.
class MessageOverlay {
public:
    struct Message {
        Timer timer;
        std::string text;
        float position = -1.0f;  // overlay units; -1 until first drawn
    };

    static MessageOverlay& instance();
    static void add(const std::string& text);
    static void setExtent(int width, int height);
    // Draws the band and the visible messages and advances their animation;
    // once per presented frame.
    static void draw();

    // Advances positions, expiry and band by one presented frame and calls
    // drawLine(text, baseline) for each visible message. draw() uses it; tests
    // call it with their own line recorder.
    template <typename DrawLine>
    void advance(DrawLine drawLine);

    const std::vector<Message>& messages() const { return messageList; }
    unsigned firstVisible() const { return firstVisibleIndex; }
    float bandHeight() const { return band; }
    int width() const { return referenceWidth; }
    int height() const { return referenceHeight; }

    static const int MAX_VISIBLE = 5;
    static constexpr double LIFETIME_US = 10000000.0;

private:
    MessageOverlay() {}
    void drawBand() const;
    void drawText(const std::string& text, float baseline);

    std::vector<Message> messageList;
    unsigned firstVisibleIndex = 0;
    int referenceWidth = 0, referenceHeight = 0;
    float band = 0.0f;
};

template <typename DrawLine>
void MessageOverlay::advance(DrawLine drawLine)
{
    unsigned count = (unsigned)messageList.size();
    if (count - firstVisibleIndex > (unsigned)MAX_VISIBLE)
        firstVisibleIndex = count - MAX_VISIBLE;
    float y = 0.0f;
    for (unsigned i = firstVisibleIndex; i < count; ++i) {
        Message& message = messageList[i];
        if (message.position >= 0.0f)
            message.position = message.position + (y - message.position) * 0.2f;
        else
            message.position = y;
        drawLine(message.text, message.position + 46.0f);
        if (message.timer.elapsedMicroseconds() > LIFETIME_US)
            firstVisibleIndex = i + 1;
        else
            y = message.position + 47.0f;
    }
    if (y != 0.0f)
        band = y + 10.0f;
    else if (band > 0.2f)
        band *= 0.6f;
    else
        band = 0.0f;
}
