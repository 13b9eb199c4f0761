#pragma once

#include "capture/FrameListener.h"
#include "present/FramePath.h"
#include "present/KeyInput.h"
#include "present/KeyListOverlay.h"
#include "present/StatisticsOverlay.h"
#include "present/VideoWindow.h"

#include <cstdint>
#include <memory>
#include <string>

class DeckLinkCapture;
class MessageOverlay;

// The video side's loop: it composes the window (VideoWindow) and the frame
// path (FramePath), lays the picture out in the window, draws the message
// overlay over it, hands the keys to the key input and takes the screenshots.
// It holds the window state the actions change.
//
// Whoever makes it passes it on by reference. Everything but frameArrived
// runs on the main thread.
class GLPresenter : public FrameListener, private WindowListener {
public:
    // Opens the window and builds every GPU resource and the managers, then
    // the key input (makeKeyInput, when given: the key bindings, which run
    // the start-up commands), then becomes the capture's frame listener. The
    // capture may be null (no card: nothing ever arrives, nothing is stopped).
    // The messages are drawn over every presented frame; the frame path and
    // the statistics overlay keep their figures in stats. Both outlive the
    // presenter.
    GLPresenter(DeckLinkCapture* capture, int width, int height, int rate, MessageOverlay& messages,
                FrameStats& stats, const KeyInputFactory& makeKeyInput);
    ~GLPresenter() override;

    // Card's thread: into the frame path's hand-over, never waits.
    void frameArrived(const void* frameBytes) override { frames->frameArrived(frameBytes); }

    // One loop iteration; false once an end was asked for (requestEnd) or the
    // presenter has been shut down. Main then tears down.
    bool step();
    // Scaling pass of the finished frame into the window, overlay, buffer swap.
    void render();
    // The newest picture drawn again with the overlay, for messages while no
    // frame comes (a source that stopped). Nothing while frames are drawn
    // anyway: they show the messages too, and a redraw between them would
    // cost a frame's passes for nothing.
    void redraw();
    // Stops the frame hand-over and the capture, frees the frame path's GL
    // objects. The window stays until the presenter is destroyed.
    void shutdown();

    // Lays out the output rectangle for a window client size in framebuffer pixels.
    void updateViewport(int width, int height);
    void toggleFullscreen();
    void toggleRGBRange();
    void captureScreenshot();  // present/Screenshots.cpp
    bool testAA();             // present/Screenshots.cpp; false when refused (said on screen)
    // Main thread, once per loop step: an on-screen message for each
    // screenshot or comparison file whose write has failed since the last
    // call (the log has its warning line already). present/Screenshots.cpp
    void reportFailedScreenshots();

    bool isRunning() const { return frames->isRunning(); }
    uint64_t frameCount() const { return frames->frameCount(); }
    uint64_t uploadedCount() const { return frames->uploadedCount(); }

    VideoWindow& window() { return videoWindow; }
    FramePath& framePath() { return *frames; }

    // Fixed by the capture mode.
    int rate() const { return frameRate; }                   // whole frames per second
    const std::string& prelude() const { return shaderPrelude; }  // put in front of every shader

    // Window state changed by the actions; updateViewport applies it.
    double aspectRatio() const { return displayAspect; }     // of the picture; 16/9 at start
    void setAspectRatio(double aspect) { displayAspect = aspect; }
    double oneToNFactor() const { return oneToN; }           // > 0: 1:N scale of the frame; else fit the aspect
    void setOneToNFactor(double factor) { oneToN = factor; }
    int windowWidth() const { return laidOutWidth; }         // client size of the last updateViewport
    int windowHeight() const { return laidOutHeight; }

    // The confirmations on screen, for whoever must say something.
    MessageOverlay& messages() { return messageOverlay; }
    // Drawn over the picture after the messages, each while shown.
    StatisticsOverlay& statisticsOverlay() { return statistics; }
    KeyListOverlay& keyListOverlay() { return keyList; }

    // A frame has been presented: before it a screenshot has nothing to show.
    bool pictureShown() const { return framePresented; }
    void markPictureShown() { framePresented = true; }

private:
    GLPresenter(const GLPresenter&) = delete;
    GLPresenter& operator=(const GLPresenter&) = delete;

    // The window's events: the size lays the picture out, keys go to the key input.
    void framebufferResized(int width, int height) override { updateViewport(width, height); }
    void keyEvent(int key, int action) override;

    void drawOverlayAndSwap();
    void setOutputRectangle(int x, int y, int width, int height);

    int frameRate;
    std::string shaderPrelude;
    double displayAspect;
    double oneToN;
    int laidOutWidth, laidOutHeight;
    bool framePresented;
    long long lastFrameDrawnMs;  // monotonic; when step() last drew a new frame
    int outputWidth = 0, outputHeight = 0;  // the picture's rectangle, where the overlays go

    DeckLinkCapture* capture;
    MessageOverlay& messageOverlay;
    FrameStats& frameStats;
    VideoWindow videoWindow;            // before every GL object: its context goes last
    std::unique_ptr<FramePath> frames;  // built once the context is known to run it
    std::unique_ptr<KeyInput> keyInput;
    StatisticsOverlay statistics;
    KeyListOverlay keyList;
};
