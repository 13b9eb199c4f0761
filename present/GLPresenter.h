#pragma once

#include "capture/FrameListener.h"
#include "present/FrameHandover.h"
#include "present/KeyInput.h"
#include "present/VideoWindow.h"

#include <GL/glew.h>
#include <cstdint>
#include <memory>
#include <string>

class DeckLinkCapture;
class GLFragmentProgram;
class GLRenderTexture;
class ScalingManager;
class AAManager;
class IPManager;

// The video side: the window and its GL context, the hand-over of captured
// frames from the card's thread, their conversion to RGB, the managers that
// process them and the window state the actions change.
//
// There is one presenter; the window callbacks reach it through instance().
// Everything but frameArrived runs on the main thread.
class GLPresenter : public FrameListener, private WindowListener {
public:
    // Opens the window and builds every GPU resource and the managers, then
    // the key input (makeKeyInput, when given: the key bindings, which run
    // the start-up commands), then becomes the capture's frame listener. The
    // capture may be null (no card: nothing ever arrives, nothing is stopped).
    GLPresenter(DeckLinkCapture* capture, int width, int height, int rate, const KeyInputFactory& makeKeyInput);
    ~GLPresenter() override;

    static GLPresenter* instance();

    // Card's thread: copies the frame into the hand-over, never waits.
    void frameArrived(const void* frameBytes) override;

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

    bool isRunning() const { return handover.isRunning(); }
    uint64_t frameCount() const { return handover.frameCount(); }
    uint64_t uploadedCount() const { return handover.uploadedCount(); }

    // Frame geometry, fixed by the capture mode.
    int frameSize;  // bytes: width * height * 2
    int frameWidth, frameHeight;
    int rate;       // whole frames per second
    std::string prelude;  // put in front of every shader

    // GPU objects of the frame path. A receives the converted frame.
    GLuint frameTexture;
    GLFragmentProgram* conversionProgram;
    GLFragmentProgram* directProgram;  // the same conversion, drawn into the output rectangle
    GLRenderTexture* renderTextureA;
    GLRenderTexture* renderTextureB;

    // The last presented frame as the scaling pass read it: A or B, after
    // anti-aliasing and filters. A frame that went straight into the window
    // is converted into A first. For screenshots and tests.
    GLRenderTexture& finishedFrame();
    // Whether the next frame goes straight from the frame texture into the
    // window in one pass: nothing between conversion and display, and the
    // output rectangle the frame's own size. Tests turn it off to compare.
    bool drawsDirect() const;

    // Image-quality passes; null where a manager is not built.
    ScalingManager* scalingManager;
    AAManager* aaManager;
    IPManager* ipManager;

    // The window: full screen, swap interval, cursor, its GLFW handle.
    VideoWindow& window() { return videoWindow; }

    // Window state changed by the actions.
    double aspectRatio;    // display aspect of the picture; 16/9 at start
    double oneToNFactor;   // > 0: 1:N scale of the frame; otherwise fit to aspectRatio
    bool fullRange;        // false: limited (studio) range
    int windowWidth, windowHeight;           // client size of the last updateViewport
    bool pictureShown;                       // a frame has been presented
    bool directPathAllowed;                  // see drawsDirect()

private:
    GLPresenter(const GLPresenter&) = delete;
    GLPresenter& operator=(const GLPresenter&) = delete;

    // The window's events: the size lays the picture out, keys go to the key input.
    void framebufferResized(int width, int height) override { updateViewport(width, height); }
    void keyEvent(int key, int action) override;

    // Uploads the newest frame into the frame texture; false when none is new.
    bool uploadNewestFrame();
    void convertIntoA();
    // Conversion into the window, overlay, swap.
    void renderDirect();
    void drawOverlayAndSwap();
    void releaseFramePath();
    // The viewport, and what the frame path needs to know of it.
    void setOutputRectangle(int x, int y, int width, int height);

    GLRenderTexture* finished;  // what render() scales
    bool finishedIsStale;       // the last frame went straight into the window
    int outputX, outputY, outputWidth, outputHeight;  // the viewport laid out for the window
    bool outputCoversWindow;    // no bars to clear
    long long lastFrameDrawnMs; // monotonic; when step() last drew a new frame

    DeckLinkCapture* capture;
    VideoWindow videoWindow;  // before every GL object: its context goes last
    FrameHandover handover;
    std::unique_ptr<KeyInput> keyInput;
};
