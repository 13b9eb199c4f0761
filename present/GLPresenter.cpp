#include "present/GLPresenter.h"

#include "capture/DeckLinkCapture.h"
#include "core/Assert.h"
#include "core/EndRequest.h"
#include "core/Log.h"
#include "gl/GLAssert.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "present/FrameStats.h"
#include "present/MessageOverlay.h"
#include "present/WindowCallbacks.h"

#include <IL/il.h>
#include <chrono>
#include <cmath>
#include <cstdio>

// The shaders are GLSL 4.50 in the compatibility profile (immediate-mode
// passes, gl_FragColor, image stores); a lower version would only fail later
// as a shader that does not compile.
static bool hasRequiredGLVersion(std::string& found)
{
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* shadingVersion = (const char*)glGetString(GL_SHADING_LANGUAGE_VERSION);
    found = std::string("OpenGL ") + (version ? version : "(unknown)") + ", GLSL " +
            (shadingVersion ? shadingVersion : "(none)");
    int major = 0, minor = 0;
    if (!shadingVersion || std::sscanf(shadingVersion, "%d.%d", &major, &minor) != 2)
        return false;
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetError();  // a pre-3.2 context knows no profile mask
    bool compatible = (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
    if (!compatible)
        found += ", core profile only";
    return compatible && (major > 4 || (major == 4 && minor >= 50));
}

GLPresenter::GLPresenter(DeckLinkCapture* capture, int width, int height, int rate, MessageOverlay& messages,
                         FrameStats& stats, const KeyInputFactory& makeKeyInput)
    : frameRate(rate)
    , shaderPrelude(makeFramePrelude(width, height))
    , displayAspect(16.0 / 9.0)
    , oneToN(-1.0)
    , laidOutWidth(width)
    , laidOutHeight(height)
    , framePresented(false)
    , lastFrameDrawnMs(0)
    , capture(capture)
    , messageOverlay(messages)
    , frameStats(stats)
    , videoWindow(width, height, *this)
    , statistics(stats)
{
    std::string foundVersion;
    RT_ASSERT(hasRequiredGLVersion(foundVersion),
              "Vexa needs OpenGL 4.5 (GLSL 4.50) with the compatibility profile, found " << foundVersion << ".");

    RT_ASSERT(GLEW_ARB_shading_language_100!=0, "OpenGL shading language 1.0 not supported!");
    RT_ASSERT(GLEW_ARB_shader_objects!=0, "GL_ARB_shader_objects extension not found.");
    RT_ASSERT(GLEW_EXT_framebuffer_object!=0, "GL_ARB_framebuffer_object extension was not found");
    RT_ASSERT(GLEW_ARB_texture_float!=0, "GL_ARB_texture_float extension was not found");

    ilInit();

    frames.reset(new FramePath(width, height, shaderPrelude, messageOverlay.showMessage(), frameStats));
    statistics.measurePasses(&frames->passTimer());

    // GLFW 3 does not report the first size itself: the first layout of the viewport.
    int framebufferWidth = 0, framebufferHeight = 0;
    videoWindow.framebufferSize(framebufferWidth, framebufferHeight);
    updateViewport(framebufferWidth, framebufferHeight);

    // Reads keys.ini and startup.ini and runs the start-up commands now:
    // everything they reach exists by this point.
    if (makeKeyInput)
        keyInput = makeKeyInput(*this);

    if (capture)
        capture->frameListener = this;

    RT_GL_ASSERT("Error during GL initialization.");

    // Start-up commands may have resized the window since the first layout;
    // the size event of that comes only with the first poll.
    videoWindow.framebufferSize(framebufferWidth, framebufferHeight);
    updateViewport(framebufferWidth, framebufferHeight);
}

GLPresenter::~GLPresenter()
{
    if (isRunning())
        shutdown();
    keyInput.reset();
    frames.reset();
    messageOverlay.releaseFont();
    statistics.release();
    keyList.release();
}

bool GLPresenter::step()
{
    if (!isRunning() || endRequested())
        return false;

    // Between frames the loop sleeps rather than spins; keys, messages and
    // the cursor are looked at again after at most this long.
    frames->waitForNewFrame(std::chrono::milliseconds(4));
    if (frames->uploadNewestFrame()) {
        framePresented = true;
        lastFrameDrawnMs = monotonicMilliseconds();
        frames->drawUploadedFrame();
        drawOverlayAndSwap();
        frameStats.swapReturned();
        if (frameStats.wantsFinish()) {
            glFinish();
            frameStats.finishReturned();
        }
        frameStats.writeSummaryIfRequested();
    }

    videoWindow.pollEvents();
    reportFailedScreenshots();

    // Closing the window, the exit key and a termination signal all end
    // here; main tears down.
    if (endRequested())
        return false;

    videoWindow.updateCursor();
    return true;
}

void GLPresenter::render()
{
    if (!isRunning())
        return;
    frames->drawFinishedFrame();
    drawOverlayAndSwap();
}

void GLPresenter::redraw()
{
    // Frames come at least 24 times a second; a gap of two frames at that
    // rate means none is coming.
    const long long FRAME_GAP_MS = 84;
    if (!isRunning() || monotonicMilliseconds() - lastFrameDrawnMs < FRAME_GAP_MS)
        return;
    frames->redrawFrame();
    drawOverlayAndSwap();
}

void GLPresenter::drawOverlayAndSwap()
{
    // The same unit state before every overlay draw.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frames->renderTextureA()->texture());
    frames->passTimer().passStarts(PassTimer::OVERLAY);
    messageOverlay.drawFrame();
    statistics.draw(outputWidth, outputHeight);
    keyList.draw(outputWidth, outputHeight);
    frames->passTimer().frameEnds();

    videoWindow.swapBuffers();
}

void GLPresenter::shutdown()
{
    // From here on the card's thread drops its frames; a copy already under
    // way finishes into a buffer that stays allocated.
    frames->stop();
    logWide(L"Starting capture threads shutdown...\n");
    if (capture) {
        capture->frameListener = nullptr;
        capture->stop();
    }
    logWide(L"Capture shutdown finished, OpenGL shutdown...\n");
    frames->release();
    logWide(L"OpenGL shutdown finished...\n");
}

void GLPresenter::keyEvent(int key, int action)
{
    if (keyInput)
        keyInput->onKey(key, action);
}

void GLPresenter::toggleRGBRange()
{
    frames->setFullRange(!frames->isFullRange());
    messageOverlay.addMessage(frames->isFullRange() ? "Full range RGB mode" : "Limited range RGB mode");
}

void GLPresenter::updateViewport(int width, int height)
{
    laidOutWidth = width;
    laidOutHeight = height;
    messageOverlay.setReferenceSize(width, height);

    if (oneToN > 0.0) {
        int scaledWidth = (int)(frames->width() * oneToN);
        int scaledHeight = (int)(frames->height() * oneToN);
        messageOverlay.setReferenceSize(scaledWidth, scaledHeight);
        // Centred; larger than the window, its edges are cut off.
        setOutputRectangle(-((scaledWidth - width) / 2), -((scaledHeight - height) / 2), scaledWidth, scaledHeight);
        return;
    }

    // A zero height (minimised) takes the too-wide branch and gives an empty rectangle.
    double windowAspect = height > 0 ? (double)width / height : 0.0;
    if (std::abs(windowAspect - displayAspect) < 0.00001) {
        setOutputRectangle(0, 0, width, height);
    } else if (displayAspect * height > width) {
        int pictureHeight = (int)(width / displayAspect);
        setOutputRectangle(0, (height - pictureHeight) / 2, width, pictureHeight);
    } else {
        int pictureWidth = (int)(displayAspect * height);
        setOutputRectangle((width - pictureWidth) / 2, 0, pictureWidth, height);
    }
}

void GLPresenter::setOutputRectangle(int x, int y, int width, int height)
{
    outputWidth = width;
    outputHeight = height;
    frames->setOutputRectangle(x, y, width, height, laidOutWidth, laidOutHeight);
}

void GLPresenter::toggleFullscreen()
{
    int framebufferWidth = 0, framebufferHeight = 0;
    if (!videoWindow.toggleFullscreen(framebufferWidth, framebufferHeight)) {
        messageOverlay.addMessage("Full screen not available");
        return;
    }
    updateViewport(framebufferWidth, framebufferHeight);
    messageOverlay.addMessage(videoWindow.isFullscreen() ? "Fullscreen Mode" : "Windowed Mode");
}
