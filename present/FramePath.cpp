#include "present/FramePath.h"

#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "gl/Pass.h"
#include "present/FrameStats.h"
#include "quality/AAManager.h"
#include "quality/IPManager.h"
#include "quality/ScalingManager.h"

FramePath::FramePath(int width, int height, const std::string& prelude, const ShowMessage& showMessage,
                     FrameStats& stats)
    : frameWidth(width)
    , frameHeight(height)
    , frameStats(stats)
    , handover(width * height * 2)  // the frame buffers, kept for the whole run
    , texture(0)
    , conversion(nullptr)
    , direct(nullptr)
    , textureA(nullptr)
    , textureB(nullptr)
    , scaling(nullptr)
    , antiAliasing(nullptr)
    , imageProcessing(nullptr)
    , finished(nullptr)
    , finishedIsStale(false)
    , directPathAllowed(true)
    , fullRange(false)
    , outputX(0)
    , outputY(0)
    , outputWidth(width)
    , outputHeight(height)
    , outputCoversWindow(true)
{
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);  // a quad drawn without a program shows unit 0's texture
    glViewport(0, 0, width, height);

    // Two pixels per texel; undefined until the first upload.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width / 2, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    conversion = new GLFragmentProgram("shaders/uyvy_to_rgb_smooth.glsl", prelude.c_str());
    direct = new GLFragmentProgram("shaders/uyvy_to_rgb_smooth.glsl", prelude.c_str());
    direct->setVec2("outputOrigin", (float)outputX, (float)outputY);
    direct->unuse();

    textureA = new GLRenderTexture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    textureA->setFilter(GL_LINEAR);
    textureB = new GLRenderTexture(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    textureB->setFilter(GL_LINEAR);
    finished = textureA;

    scaling = new ScalingManager(width, height, prelude);
    antiAliasing = new AAManager(width, height, prelude, showMessage);
    imageProcessing = new IPManager(width, height, prelude, showMessage);
}

FramePath::~FramePath()
{
    release();
}

void FramePath::frameArrived(const void* frameBytes)
{
    // The arrival goes in under the frame's number before the hand-over
    // publishes the frame, so the main thread never takes one without it.
    frameStats.frameArriving(handover.frameCount() + 1);
    if (handover.put(frameBytes))
        frameStats.frameCopied(handover.frameCount());
}

void FramePath::release()
{
    timer.release();
    delete scaling;
    scaling = nullptr;
    delete antiAliasing;
    antiAliasing = nullptr;
    delete imageProcessing;
    imageProcessing = nullptr;
    finished = nullptr;
    finishedIsStale = false;
    delete textureA;
    textureA = nullptr;
    delete textureB;
    textureB = nullptr;
    delete conversion;
    conversion = nullptr;
    delete direct;
    direct = nullptr;
    if (texture)
        glDeleteTextures(1, &texture);
    texture = 0;
}

bool FramePath::uploadNewestFrame()
{
    if (!handover.hasNewFrame())
        return false;
    timer.passStarts(PassTimer::UPLOAD);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Taken now, so a frame that arrived since the check above is the one uploaded.
    const unsigned char* frameBytes = handover.takeNewest();
    frameStats.uploadStarted(handover.uploadedCount());
    // The card's byte order (Cb Y0 Cr Y1) as RGBA: a plain copy for the
    // driver, where a reordering format costs it a conversion per texel.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frameWidth / 2, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frameBytes);
    return true;
}

void FramePath::convertIntoA()
{
    runPass(conversion, { texture }, *textureA);
}

bool FramePath::drawsDirect() const
{
    // At the frame's own size bilinear and nearest scaling copy texel for
    // texel, and anti-aliasing and filters that are off copy as they are.
    bool copyingScale = scaling->mode == ScalingManager::BILINEAR || scaling->mode == ScalingManager::NEAREST_NEIGHBOUR;
    return directPathAllowed && antiAliasing->mode == AAManager::NONE && imageProcessing->filterSet() == 0 &&
           copyingScale && outputWidth == frameWidth && outputHeight == frameHeight;
}

void FramePath::drawUploadedFrame()
{
    // The direct pass is conversion and output in one.
    timer.passStarts(PassTimer::CONVERSION);
    if (drawsDirect()) {
        drawDirect();
        return;
    }
    // Passes that are off are skipped rather than run as copies.
    convertIntoA();
    finished = textureA;
    finishedIsStale = false;
    if (antiAliasing->mode != AAManager::NONE) {
        timer.passStarts(PassTimer::ANTI_ALIASING);
        antiAliasing->apply(*textureA, *textureB);
        finished = textureB;
    }
    if (imageProcessing->filterSet() != 0) {
        timer.passStarts(PassTimer::FILTERS);
        GLRenderTexture* other = finished == textureA ? textureB : textureA;
        imageProcessing->apply(*finished, *other);
        finished = other;
    }
    timer.passStarts(PassTimer::SCALING);
    drawFinishedFrame();
}

void FramePath::redrawFrame()
{
    if (drawsDirect())
        drawDirect();
    else
        drawFinishedFrame();
}

void FramePath::drawDirect()
{
    clearBarsAroundOutput();
    // The frame texture was bound by the upload already, but not for a redraw
    // after the overlay.
    runPass(direct, { texture });
    finishedIsStale = true;
}

void FramePath::drawFinishedFrame()
{
    clearBarsAroundOutput();
    // Into the window's output rectangle; a redraw after direct frames
    // (messages while no frame comes) converts the newest frame first.
    scaling->apply(finishedFrame());
}

void FramePath::clearBarsAroundOutput()
{
    // The bars around the output rectangle would otherwise keep whatever the
    // back buffer last held (an earlier aspect, size or full-screen state).
    if (!outputCoversWindow) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

GLRenderTexture& FramePath::finishedFrame()
{
    if (finishedIsStale) {
        convertIntoA();
        finished = textureA;
        finishedIsStale = false;
    }
    return *finished;
}

void FramePath::setFullRange(bool on)
{
    fullRange = on;
    float lowB = fullRange ? 0.0f : 16.0f / 255.0f;
    float scale1 = fullRange ? 1.0f : 255.0f / 219.0f;
    float scale2 = fullRange ? 1.0f : 255.0f / 224.0f;
    // The conversion program last: it stays current, as the passes expect nothing else.
    for (GLFragmentProgram* program : { direct, conversion }) {
        program->setFloat("lowB", lowB);
        program->setFloat("scale1", scale1);
        program->setFloat("scale2", scale2);
    }
}

void FramePath::setOutputRectangle(int x, int y, int width, int height, int windowWidth, int windowHeight)
{
    glViewport(x, y, width, height);
    outputX = x;
    outputY = y;
    outputWidth = width;
    outputHeight = height;
    outputCoversWindow = x <= 0 && y <= 0 && x + width >= windowWidth && y + height >= windowHeight;
    if (antiAliasing)
        antiAliasing->setWindowSize(windowWidth, windowHeight);
    if (direct) {
        direct->setVec2("outputOrigin", (float)x, (float)y);
        direct->unuse();
    }
}
