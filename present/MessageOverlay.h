#pragma once

#include "core/ShowMessage.h"
#include "core/Timer.h"
#include "present/OverlayFont.h"

#include <string>
#include <vector>

// The on-screen confirmation messages: at most the five newest, stacked at the
// top left of the picture on a translucent band, each gliding into place and
// dropping out after ten seconds. Main owns the program's one and hands it to
// whoever shows messages; main thread only.
//
// Overlay units: (u, v) from the top left corner, v downwards, drawn at
// x = u / W - 1, y = 1 - v / H for the reference size W x H, so one unit is
// half a pixel when the viewport is W x H.
class MessageOverlay {
public:
    struct Message {
        Timer timer;
        std::string text;
        float position = -1.0f;  // overlay units; -1 until first drawn
    };

    explicit MessageOverlay(double lifetimeMicroseconds = LIFETIME_US) : lifetime(lifetimeMicroseconds) {}

    void addMessage(const std::string& text);
    // addMessage as a ShowMessage, for rooms below that must say something.
    ShowMessage showMessage()
    {
        return [this](const std::string& text) { addMessage(text); };
    }
    void setReferenceSize(int width, int height);
    // Draws the band and the visible messages and advances their animation;
    // once per presented frame, into the current viewport.
    void drawFrame();
    // Before the GL context that drew the overlay goes away.
    void releaseFont() { font.release(); }

    // Advances positions, expiry and band by one presented frame and calls
    // drawLine(text, baseline) for each visible message. drawFrame() uses it;
    // tests call it with their own line recorder.
    template <typename DrawLine>
    void advance(DrawLine drawLine);

    const std::vector<Message>& messages() const { return messageList; }
    unsigned firstVisible() const { return firstVisibleIndex; }
    float bandHeight() const { return band; }
    int width() const { return referenceWidth; }
    int height() const { return referenceHeight; }
    const OverlayFont& overlayFont() const { return font; }

    static const int MAX_VISIBLE = 5;
    static const int MAX_HIDDEN = 64;  // expired or pushed out, kept until dropped together
    static constexpr double LIFETIME_US = 10000000.0;
    static constexpr float PEN_START = 25.0f;
    static constexpr float BASELINE = 46.0f;     // below a message's position
    static constexpr float LINE_SPACING = 47.0f;
    static constexpr float BAND_MARGIN = 10.0f;  // beyond the last message's slot

private:
    MessageOverlay(const MessageOverlay&) = delete;
    MessageOverlay& operator=(const MessageOverlay&) = delete;

    void drawBand() const;
    void drawText(const std::string& text, float baseline);

    std::vector<Message> messageList;
    unsigned firstVisibleIndex = 0;
    int referenceWidth = 0, referenceHeight = 0;
    float band = 0.0f;
    double lifetime;
    OverlayFont font;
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
        drawLine(message.text, message.position + BASELINE);
        // An expired message is drawn this once more; the next one takes its slot.
        if (message.timer.elapsedMicroseconds() > lifetime)
            firstVisibleIndex = i + 1;
        else
            y = message.position + LINE_SPACING;
    }
    // Messages that left the screen are dropped in batches, so the list stays
    // short over a long run and indices hold between most frames.
    if (firstVisibleIndex >= (unsigned)MAX_HIDDEN) {
        messageList.erase(messageList.begin(), messageList.begin() + firstVisibleIndex);
        firstVisibleIndex = 0;
    }
    if (y != 0.0f)
        band = y + BAND_MARGIN;
    else if (band > 0.2f)
        band *= 0.6f;
    else
        band = 0.0f;
}
