// The floor: the least a viewer can do to show a live UYVY stream. A reader
// thread keeps only the newest frame; the main thread uploads it into one
// texture, converts it to RGB in one pass over the whole window and swaps,
// with no vertical sync.
//
//   peers_reference FIFO WIDTH HEIGHT
//
// The window is borderless, the frame's size, at the screen's top left.
// Ends when the stream ends or the window is closed.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Cb Y0 Cr Y1 uploaded as RGBA: r = Cb, g = Y0, b = Cr, a = Y1. BT.709,
// studio range; a right pixel's chroma is the mean of its pair's and the
// next pair's.
static const char* conversionSource = R"(#version 130
uniform sampler2D frame;
uniform int frameWidth;
uniform int frameHeight;
void main()
{
    int x = int(gl_FragCoord.x);
    int row = frameHeight - 1 - int(gl_FragCoord.y);
    vec4 texel = texelFetch(frame, ivec2(x / 2, row), 0);
    float luma = texel.g;
    vec2 chroma = texel.rb;
    if ((x & 1) == 1) {
        luma = texel.a;
        chroma = 0.5 * (chroma + texelFetch(frame, ivec2(min(x / 2 + 1, frameWidth / 2 - 1), row), 0).rb);
    }
    float y = (luma - 16.0 / 255.0) * (255.0 / 219.0);
    vec2 c = (chroma - 128.0 / 255.0) * (255.0 / 224.0);
    vec3 rgb = vec3(y + 1.5748 * c.y, y - 0.1873 * c.x - 0.4681 * c.y, y + 1.8556 * c.x);
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// Three buffers: the reader's, the newest complete frame, the one on screen.
struct NewestFrame {
    std::vector<unsigned char> buffers[3];
    int writing = 0, newest = 1, showing = 2;
    bool fresh = false, ended = false;
    std::atomic<bool> stop{ false };  // the window was closed
    std::mutex mutex;
    std::condition_variable arrived;
};

static void readFrames(int fd, size_t frameSize, NewestFrame* frames)
{
    for (;;) {
        unsigned char* buffer;
        {
            std::lock_guard<std::mutex> lock(frames->mutex);
            buffer = frames->buffers[frames->writing].data();
        }
        size_t filled = 0;
        while (filled < frameSize && !frames->stop.load()) {
            pollfd input = { fd, POLLIN, 0 };
            if (poll(&input, 1, 100) == 0)
                continue;
            ssize_t got = read(fd, buffer + filled, frameSize - filled);
            if (got <= 0)
                break;
            filled += (size_t)got;
        }
        std::lock_guard<std::mutex> lock(frames->mutex);
        if (filled < frameSize) {
            frames->ended = true;
            frames->arrived.notify_one();
            return;
        }
        std::swap(frames->writing, frames->newest);
        frames->fresh = true;
        frames->arrived.notify_one();
    }
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FIFO WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || width % 2) {
        std::fprintf(stderr, "peers_reference: bad frame size\n");
        return 2;
    }
    const size_t frameSize = (size_t)width * height * 2;

    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(width, height, "peers_reference", nullptr, nullptr);
    if (!window)
        return 1;
    glfwSetWindowPos(window, 0, 0);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    glewInit();

    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &conversionSource, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char text[2048];
        glGetProgramInfoLog(program, sizeof text, nullptr, text);
        std::fprintf(stderr, "peers_reference: %s\n", text);
        return 1;
    }
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "frame"), 0);
    glUniform1i(glGetUniformLocation(program, "frameWidth"), width);
    glUniform1i(glGetUniformLocation(program, "frameHeight"), height);

    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width / 2, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glViewport(0, 0, width, height);

    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "peers_reference: cannot open %s\n", argv[1]);
        return 1;
    }
    NewestFrame frames;
    for (std::vector<unsigned char>& buffer : frames.buffers)
        buffer.resize(frameSize);
    std::thread reader(readFrames, fd, frameSize, &frames);

    while (!glfwWindowShouldClose(window)) {
        const unsigned char* frame = nullptr;
        {
            std::unique_lock<std::mutex> lock(frames.mutex);
            frames.arrived.wait_for(lock, std::chrono::milliseconds(10),
                                    [&] { return frames.fresh || frames.ended; });
            if (frames.ended)
                break;
            if (frames.fresh) {
                std::swap(frames.newest, frames.showing);
                frames.fresh = false;
                frame = frames.buffers[frames.showing].data();
            }
        }
        if (frame) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width / 2, height, GL_RGBA, GL_UNSIGNED_BYTE, frame);
            glBegin(GL_TRIANGLE_STRIP);
            glVertex2f(-1, -1);
            glVertex2f(1, -1);
            glVertex2f(-1, 1);
            glVertex2f(1, 1);
            glEnd();
            glfwSwapBuffers(window);
        }
        glfwPollEvents();
    }
    frames.stop = true;
    reader.join();
    close(fd);
    glfwTerminate();
    return 0;
}
