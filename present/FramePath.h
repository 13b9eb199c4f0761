#pragma once

#include "core/ShowMessage.h"
#include "present/FrameHandover.h"
#include "present/PassTimer.h"

#include <GL/glew.h>
#include <chrono>
#include <cstdint>
#include <string>

class AAManager;
class FrameStats;
class GLFragmentProgram;
class GLRenderTexture;
class IPManager;
class ScalingManager;

// The road of a frame from the card to the window's back buffer: the
// hand-over from the card's thread, the upload into the frame texture, the
// conversion to RGB, the image-quality passes and the scaling pass into the
// output rectangle. It draws into whatever framebuffer is bound (the window's)
// and never swaps: the loop draws the overlay and swaps.
//
// frameArrived runs on the card's thread; everything else on the main thread
// with the window's GL context current.
class FramePath {
public:
    // Builds the frame texture, the conversion programs, render textures A
    // and B and the three managers; the managers say what they must through
    // showMessage. Each frame's arrival and upload go into stats, which
    // outlive the path.
    FramePath(int width, int height, const std::string& prelude, const ShowMessage& showMessage, FrameStats& stats);
    ~FramePath();

    // Card's thread: copies the frame into the hand-over, never waits.
    void frameArrived(const void* frameBytes);

    bool isRunning() const { return handover.isRunning(); }
    uint64_t frameCount() const { return handover.frameCount(); }
    uint64_t uploadedCount() const { return handover.uploadedCount(); }
    // From here on frames are dropped; a copy under way finishes.
    void stop() { handover.stop(); }
    // Frees the GL objects; the hand-over stays (a late frame lands in it).
    void release();
    // The GPU time of each pass, while the statistics want it.
    PassTimer& passTimer() { return timer; }

    // Returns at once when a new frame is there, else when one arrives, the
    // hand-over stops or limit has passed; true when one is there.
    bool waitForNewFrame(std::chrono::microseconds limit) { return handover.waitForNewFrame(limit); }
    // Uploads the newest frame into the frame texture; false when none is new.
    bool uploadNewestFrame();
    // The uploaded frame into the output rectangle: straight from the frame
    // texture when drawsDirect(), else through conversion, the passes that
    // are on and scaling.
    void drawUploadedFrame();
    // The finished frame into the output rectangle: scaling only.
    void drawFinishedFrame();
    // The newest frame again, without a new upload: straight from the frame
    // texture when drawsDirect(), else the finished frame scaled.
    void redrawFrame();

    // The last presented frame as the scaling pass read it: A or B, after
    // anti-aliasing and filters. A frame that went straight into the window
    // is converted into A first. For screenshots and tests.
    GLRenderTexture& finishedFrame();
    // Whether the next frame goes straight from the frame texture into the
    // window in one pass: nothing between conversion and display, and the
    // output rectangle the frame's own size. Tests turn it off to compare.
    bool drawsDirect() const;
    void allowDirectPath(bool allowed) { directPathAllowed = allowed; }

    // Limited (studio) range at start.
    void setFullRange(bool on);
    bool isFullRange() const { return fullRange; }

    // The viewport the frame is drawn into, in a window of that size.
    void setOutputRectangle(int x, int y, int width, int height, int windowWidth, int windowHeight);

    int width() const { return frameWidth; }
    int height() const { return frameHeight; }

    // The GL objects, for the actions, screenshots, tests and benches; null
    // (0) after release().
    GLuint frameTexture() const { return texture; }
    GLFragmentProgram* conversionProgram() const { return conversion; }
    GLRenderTexture* renderTextureA() const { return textureA; }
    GLRenderTexture* renderTextureB() const { return textureB; }
    ScalingManager* scalingManager() const { return scaling; }
    AAManager* aaManager() const { return antiAliasing; }
    IPManager* ipManager() const { return imageProcessing; }

private:
    PassTimer timer;

    FramePath(const FramePath&) = delete;
    FramePath& operator=(const FramePath&) = delete;

    void convertIntoA();
    // The frame texture converted straight into the output rectangle.
    void drawDirect();
    void clearBarsAroundOutput();

    int frameWidth, frameHeight;
    FrameStats& frameStats;
    FrameHandover handover;

    GLuint texture;                  // the frame as uploaded: two pixels per texel
    GLFragmentProgram* conversion;   // frame texture -> A
    GLFragmentProgram* direct;       // the same conversion, drawn into the output rectangle
    GLRenderTexture* textureA;       // receives the converted frame
    GLRenderTexture* textureB;
    ScalingManager* scaling;
    AAManager* antiAliasing;
    IPManager* imageProcessing;

    GLRenderTexture* finished;  // what drawFinishedFrame() scales
    bool finishedIsStale;       // the last frame went straight into the window
    bool directPathAllowed;
    bool fullRange;
    int outputX, outputY, outputWidth, outputHeight;
    bool outputCoversWindow;    // no bars to clear
};
