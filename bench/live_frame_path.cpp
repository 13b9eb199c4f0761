// The frame path's cost per frame: the card thread's copy into the hand-over,
// and the main thread's upload and conversion into render texture A (finished
// with glFinish, so the figure is the GPU's as well). Needs a display.
//
//   live_frame_path [dist directory]
#include "BenchSupport.h"
#include "core/Timer.h"
#include "gl/FullScreenQuad.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "present/FrameHandover.h"
#include "present/FrameStats.h"
#include "present/GLPresenter.h"
#include "present/MessageOverlay.h"
#include "quality/AAManager.h"
#include "quality/IPManager.h"
#include "quality/ScalingManager.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <vector>

// Times 500 puts of one frame of 2 bytes a pixel: 1,843,200 bytes at 1280x720 and 4,147,200 at
// 1920x1080.
static void benchHandover(int width, int height)
{
    FrameHandover handover(width * height * 2);
    std::vector<unsigned char> frame((size_t)width * height * 2, 128);
    const int frames = 500;
    Timer timer;
    for (int i = 0; i < frames; ++i) {
        // The first byte carries the frame's index, so each put copies a frame that differs from
        // the last.
        frame[0] = (unsigned char)i;
        handover.put(frame.data());
        // The main thread's side takes the newest frame after every third put (i = 0, 3, ...,
        // 498), so 167 of the 500 puts are followed by a take.
        if (i % 3 == 0)
            handover.takeNewest();
    }
    // The elapsed time covers the puts and the takes, divided by the 500 puts.
    std::printf("%dx%d hand-over copy: %.1f us per frame\n", width, height, timer.elapsedMicroseconds() / frames);
}

// The upload alone, in the frame path's byte order and in plain RGBA order.
static void benchUpload(GLPresenter& presenter, const std::vector<unsigned char>& frame, GLenum format, const char* name)
{
    const int uploads = 20;
    // Each texel holds two pixels (4 bytes), so the texture is half the frame's width; width() / 2
    // below follows from that.
    glBindTexture(GL_TEXTURE_2D, presenter.framePath().frameTexture());
    // Finishes earlier GL work first, so none of it is counted in the timed uploads.
    glFinish();
    Timer timer;
    for (int i = 0; i < uploads; ++i)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, presenter.framePath().width() / 2, presenter.framePath().height(), format,
                        GL_UNSIGNED_BYTE, frame.data());
    // glTexSubImage2D can return before the copy is done; the finish makes the timer include the
    // transfer itself.
    glFinish();
    std::printf("%dx%d upload as %s: %.2f ms\n", presenter.framePath().width(), presenter.framePath().height(), name,
                timer.elapsedMicroseconds() / uploads / 1000.0);
}

// Runs a pass 10 times between two glFinish calls and prints the mean in milliseconds, so queued
// GPU work is inside the figure.
template <typename Pass>
static void benchPass(const char* name, int width, int height, Pass pass)
{
    const int runs = 10;
    glFinish();
    Timer timer;
    for (int i = 0; i < runs; ++i)
        pass();
    glFinish();
    std::printf("%dx%d %s: %.2f ms\n", width, height, name, timer.elapsedMicroseconds() / runs / 1000.0);
}

static void benchUploadAndConversion(int width, int height)
{
    MessageOverlay messages;
    FrameStats stats("");  // the live figures, as the program keeps them always
    GLPresenter presenter(nullptr, width, height, 60, messages, stats, KeyInputFactory());  // no keys in a bench
    std::vector<unsigned char> frame((size_t)width * height * 2, 128);
    benchUpload(presenter, frame, GL_ABGR_EXT, "GL_ABGR_EXT");
    benchUpload(presenter, frame, GL_RGBA, "GL_RGBA");
    // The passes below ping-pong between the two: anti-aliasing reads A into B, image processing
    // reads B back into A, and scaling reads A.
    GLRenderTexture& a = *presenter.framePath().renderTextureA();
    GLRenderTexture& b = *presenter.framePath().renderTextureB();
    benchPass("conversion pass", width, height, [&] {
        a.bindAsTarget();
        presenter.framePath().conversionProgram()->use();
        drawFullScreenQuad();
        presenter.framePath().conversionProgram()->unuse();
        a.unbindAsTarget();
    });
    benchPass("anti-aliasing (mode 0)", width, height, [&] { presenter.framePath().aaManager()->apply(a, b); });
    benchPass("image processing (no filter)", width, height, [&] { presenter.framePath().ipManager()->apply(b, a); });
    benchPass("scaling (mode 0)", width, height, [&] { presenter.framePath().scalingManager()->apply(a); });
    // Gives the overlay a message, so its pass has text to draw.
    messages.addMessage("Bench");
    benchPass("overlay", width, height, [&] { messages.drawFrame(); });
    benchPass("buffer swap", width, height, [&] { glfwSwapBuffers(presenter.window().handle()); });
    benchPass("render (clear, scaling, overlay, swap)", width, height, [&] { presenter.render(); });
    benchPass("loop step without a new frame", width, height, [&] { presenter.step(); });
    const int frames = 100;
    double total = 0.0;
    // Runs 101 steps (0 to 100) and drops the first, so the total covers exactly the 100 frames it
    // is divided by.
    for (int i = 0; i <= frames; ++i) {
        // A changed byte per frame, so no two frames handed in are the same.
        frame[1] = (unsigned char)i;
        presenter.frameArrived(frame.data());
        glFinish();
        Timer timer;
        // The finishes around the step put the GPU's work for the new frame inside the measured
        // time.
        presenter.step();  // upload, conversion, the passes after it, swap
        glFinish();
        if (i > 0)  // the first frame warms the driver up
            total += timer.elapsedMicroseconds();
    }
    std::printf("%dx%d loop step with a new frame: %.2f ms per frame (GL: %s)\n", width, height,
                total / frames / 1000.0, (const char*)glGetString(GL_RENDERER));
}

int main(int argc, char** argv)
{
    changeToDistDirectory(argc, argv);
    // Hand-over figures come first; they need no GL context.
    benchHandover(1280, 720);
    benchHandover(1920, 1080);
    benchUploadAndConversion(1280, 720);
    benchUploadAndConversion(1920, 1080);
    return 0;
}
