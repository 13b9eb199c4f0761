#include "present/GLPresenter.h"

#include "core/EndRequest.h"

#include "capture/DeckLinkCapture.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "gl/FullScreenQuad.h"
#include "gl/GLAssert.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "quality/AAManager.h"
#include "quality/IPManager.h"
#include "quality/ScalingManager.h"
#include "present/FrameStats.h"
#include "present/MessageOverlay.h"
#include "present/WindowCallbacks.h"

#include <IL/il.h>
#include <cmath>
#include <cstdio>

static GLPresenter* presenterInstance = nullptr;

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

GLPresenter* GLPresenter::instance()
{
    return presenterInstance;
}

GLPresenter::GLPresenter(DeckLinkCapture* capture, int width, int height, int rate, const KeyInputFactory& makeKeyInput)
    : frameSize(width * height * 2)
    , frameWidth(width)
    , frameHeight(height)
    , rate(rate)
    , prelude(makeFramePrelude(width, height))
    , frameTexture(0)
    , conversionProgram(nullptr)
    , directProgram(nullptr)
    , renderTextureA(nullptr)
    , renderTextureB(nullptr)
    , scalingManager(nullptr)
    , aaManager(nullptr)
    , ipManager(nullptr)
    , aspectRatio(16.0 / 9.0)
    , oneToNFactor(-1.0)
    , fullRange(false)
    , windowWidth(width)
    , windowHeight(height)
    , pictureShown(false)
    , directPathAllowed(true)
    , finished(nullptr)
    , finishedIsStale(false)
    , outputX(0)
    , outputY(0)
    , outputWidth(width)
    , outputHeight(height)
    , outputCoversWindow(true)
    , lastFrameDrawnMs(0)
    , capture(capture)
    , videoWindow(width, height, *this)
    , handover(width * height * 2)  // the frame buffers, kept for the whole run
{
    presenterInstance = this;

    std::string foundVersion;
    RT_ASSERT(hasRequiredGLVersion(foundVersion),
              "Vexa needs OpenGL 4.5 (GLSL 4.50) with the compatibility profile, found " << foundVersion << ".");

    RT_ASSERT(GLEW_ARB_shading_language_100!=0, "OpenGL shading language 1.0 not supported!");
    RT_ASSERT(GLEW_ARB_shader_objects!=0, "GL_ARB_shader_objects extension not found.");
    RT_ASSERT(GLEW_EXT_framebuffer_object!=0, "GL_ARB_framebuffer_object extension was not found");
    RT_ASSERT(GLEW_ARB_texture_float!=0, "GL_ARB_texture_float extension was not found");

    ilInit();

    // GLFW 3 does not report the first size itself: the first layout of the viewport.
    int framebufferWidth = 0, framebufferHeight = 0;
    videoWindow.framebufferSize(framebufferWidth, framebufferHeight);
    updateViewport(framebufferWidth, framebufferHeight);

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);  // a quad drawn without a program shows unit 0's texture
    glViewport(0, 0, width, height);

    // Two pixels per texel; undefined until the first upload.
    glGenTextures(1, &frameTexture);
    glBindTexture(GL_TEXTURE_2D, frameTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width / 2, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    conversionProgram = new GLFragmentProgram("shaders/uyvy_to_rgb_smooth.glsl", prelude.c_str());
    directProgram = new GLFragmentProgram("shaders/uyvy_to_rgb_smooth.glsl", prelude.c_str());
    directProgram->setVec2("outputOrigin", (float)outputX, (float)outputY);
    directProgram->unuse();

    renderTextureA = new GLRenderTexture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    renderTextureA->setFilter(GL_LINEAR);
    renderTextureB = new GLRenderTexture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    renderTextureB->setFilter(GL_LINEAR);
    finished = renderTextureA;

    scalingManager = new ScalingManager(width, height, prelude);
    aaManager = new AAManager(width, height, prelude, MessageOverlay::add);
    ipManager = new IPManager(width, height, prelude, MessageOverlay::add);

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
    delete aaManager;
    delete ipManager;
    MessageOverlay::instance().releaseFont();
    if (presenterInstance == this)
        presenterInstance = nullptr;
}

void GLPresenter::frameArrived(const void* frameBytes)
{
    // The arrival goes in under the frame's number before the hand-over
    // publishes the frame, so the main thread never takes one without it.
    if (frameStats)
        frameStats->frameArriving(handover.frameCount() + 1);
    if (handover.put(frameBytes) && frameStats)
        frameStats->frameCopied(handover.frameCount());
}

bool GLPresenter::uploadNewestFrame()
{
    if (!handover.hasNewFrame())
        return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frameTexture);
    // Taken now, so a frame that arrived since the check above is the one uploaded.
    const unsigned char* frameBytes = handover.takeNewest();
    if (frameStats)
        frameStats->uploadStarted(handover.uploadedCount());
    // The card's byte order (Cb Y0 Cr Y1) as RGBA: a plain copy for the
    // driver, where a reordering format costs it a conversion per texel.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frameWidth / 2, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frameBytes);
    return true;
}

void GLPresenter::convertIntoA()
{
    renderTextureA->bindAsTarget();
    conversionProgram->use();
    drawFullScreenQuad();
    conversionProgram->unuse();
    renderTextureA->unbindAsTarget();
}

bool GLPresenter::drawsDirect() const
{
    // At the frame's own size bilinear and nearest scaling copy texel for
    // texel, and anti-aliasing and filters that are off copy as they are.
    return directPathAllowed && aaManager->mode == 0 && ipManager->filterSet() == 0 && scalingManager->mode <= 1 &&
           outputWidth == frameWidth && outputHeight == frameHeight;
}

GLRenderTexture& GLPresenter::finishedFrame()
{
    if (finishedIsStale) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, frameTexture);
        convertIntoA();
        finished = renderTextureA;
        finishedIsStale = false;
    }
    return *finished;
}

bool GLPresenter::step()
{
    if (!isRunning() || endRequested())
        return false;

    // Between frames the loop sleeps rather than spins; keys, messages and
    // the cursor are looked at again after at most this long.
    handover.waitForNewFrame(std::chrono::milliseconds(4));
    if (uploadNewestFrame()) {
        pictureShown = true;
        lastFrameDrawnMs = monotonicMilliseconds();
        if (drawsDirect()) {
            renderDirect();
        } else {
            // Passes that are off are skipped rather than run as copies.
            convertIntoA();
            finished = renderTextureA;
            finishedIsStale = false;
            if (aaManager->mode != 0) {
                aaManager->apply(*renderTextureA, *renderTextureB);
                finished = renderTextureB;
            }
            if (ipManager->filterSet() != 0) {
                GLRenderTexture* other = finished == renderTextureA ? renderTextureB : renderTextureA;
                ipManager->apply(*finished, *other);
                finished = other;
            }
            render();
        }
        if (frameStats) {
            frameStats->swapReturned();
            if (frameStats->wantsFinish()) {
                glFinish();
                frameStats->finishReturned();
            }
            frameStats->writeSummaryIfRequested();
        }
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

    // The bars around the output rectangle would otherwise keep whatever the
    // back buffer last held (an earlier aspect, size or full-screen state).
    if (!outputCoversWindow) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Into the window's output rectangle; a redraw after direct frames
    // (messages while no frame comes) converts the newest frame first.
    scalingManager->apply(finishedFrame());
    drawOverlayAndSwap();
}

void GLPresenter::redraw()
{
    // Frames come at least 24 times a second; a gap of two frames at that
    // rate means none is coming.
    const long long FRAME_GAP_MS = 84;
    if (!isRunning() || monotonicMilliseconds() - lastFrameDrawnMs < FRAME_GAP_MS)
        return;
    if (drawsDirect())
        renderDirect();
    else
        render();
}

void GLPresenter::renderDirect()
{
    if (!outputCoversWindow) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Bound on unit 0 by the upload already, but not for a redraw after the overlay.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frameTexture);
    directProgram->use();
    drawFullScreenQuad();
    directProgram->unuse();
    finishedIsStale = true;
    drawOverlayAndSwap();
}

void GLPresenter::drawOverlayAndSwap()
{
    // The same unit state before every overlay draw.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderTextureA->texture());
    MessageOverlay::draw();

    videoWindow.swapBuffers();
}

void GLPresenter::shutdown()
{
    // From here on the card's thread drops its frames; a copy already under
    // way finishes into a buffer that stays allocated.
    handover.stop();
    logWide(L"Starting capture threads shutdown...\n");
    if (capture) {
        capture->frameListener = nullptr;
        capture->stop();
    }
    logWide(L"Capture shutdown finished, OpenGL shutdown...\n");
    delete scalingManager;
    scalingManager = nullptr;
    releaseFramePath();
    logWide(L"OpenGL shutdown finished...\n");
}

void GLPresenter::releaseFramePath()
{
    finished = nullptr;
    finishedIsStale = false;
    delete renderTextureA;
    renderTextureA = nullptr;
    delete renderTextureB;
    renderTextureB = nullptr;
    delete conversionProgram;
    conversionProgram = nullptr;
    delete directProgram;
    directProgram = nullptr;
    if (frameTexture)
        glDeleteTextures(1, &frameTexture);
    frameTexture = 0;
}

void GLPresenter::keyEvent(int key, int action)
{
    if (keyInput)
        keyInput->onKey(key, action);
}

void GLPresenter::toggleRGBRange()
{
    fullRange = !fullRange;
    float lowB = fullRange ? 0.0f : 16.0f / 255.0f;
    float scale1 = fullRange ? 1.0f : 255.0f / 219.0f;
    float scale2 = fullRange ? 1.0f : 255.0f / 224.0f;
    // The conversion program last: it stays current, as the passes expect nothing else.
    for (GLFragmentProgram* program : { directProgram, conversionProgram }) {
        program->setFloat("lowB", lowB);
        program->setFloat("scale1", scale1);
        program->setFloat("scale2", scale2);
    }
    MessageOverlay::add(fullRange ? "Full range RGB mode" : "Limited range RGB mode");
}

void GLPresenter::updateViewport(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    MessageOverlay::setExtent(width, height);

    if (oneToNFactor > 0.0) {
        int scaledWidth = (int)(frameWidth * oneToNFactor);
        int scaledHeight = (int)(frameHeight * oneToNFactor);
        MessageOverlay::setExtent(scaledWidth, scaledHeight);
        // Centred; larger than the window, its edges are cut off.
        setOutputRectangle(-((scaledWidth - width) / 2), -((scaledHeight - height) / 2), scaledWidth, scaledHeight);
        return;
    }

    // A zero height (minimised) takes the too-wide branch and gives an empty rectangle.
    double windowAspect = height > 0 ? (double)width / height : 0.0;
    if (std::abs(windowAspect - aspectRatio) < 0.00001) {
        setOutputRectangle(0, 0, width, height);
    } else if (aspectRatio * height > width) {
        int pictureHeight = (int)(width / aspectRatio);
        setOutputRectangle(0, (height - pictureHeight) / 2, width, pictureHeight);
    } else {
        int pictureWidth = (int)(aspectRatio * height);
        setOutputRectangle((width - pictureWidth) / 2, 0, pictureWidth, height);
    }
}

void GLPresenter::setOutputRectangle(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
    outputX = x;
    outputY = y;
    outputWidth = width;
    outputHeight = height;
    outputCoversWindow = x <= 0 && y <= 0 && x + width >= windowWidth && y + height >= windowHeight;
    if (directProgram) {
        directProgram->setVec2("outputOrigin", (float)x, (float)y);
        directProgram->unuse();
    }
}

void GLPresenter::toggleFullscreen()
{
    int framebufferWidth = 0, framebufferHeight = 0;
    if (!videoWindow.toggleFullscreen(framebufferWidth, framebufferHeight)) {
        MessageOverlay::add("Full screen not available");
        return;
    }
    updateViewport(framebufferWidth, framebufferHeight);
    MessageOverlay::add(videoWindow.isFullscreen() ? "Fullscreen Mode" : "Windowed Mode");
}
