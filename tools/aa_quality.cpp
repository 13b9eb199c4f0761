// Measures the anti-aliasing modes against ground truth.
//
// Renders synthetic scenes at frame size twice on the CPU: aliased (one sample
// at each pixel centre, what a console sends) and as ground truth (8 x 8
// samples per pixel, averaged). The aliased frame goes through the real GPU
// passes of each mode; the result is compared with the ground truth as PSNR,
// separately on edge pixels (those whose 64 samples do not all hit the same
// shape) and on all other pixels (where every change is a loss of detail).
//
// Flicker: a scene moves slowly (a fraction of a pixel per frame). On edge
// pixels, the frame-to-frame change of the output is compared with that of
// the ground truth; flicker is the RMS of the difference, in 8-bit levels.
// A perfect result changes exactly as the ground truth does and scores 0.
//
//     aa_quality [width height] [--images directory]
// With --images, writes each mode's output and the ground truth of the first
// scene as PNG files (the directory must exist and be given as an absolute path).

#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "gl/SaveTasks.h"
#include "quality/AAManager.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

struct Colour {
    float r, g, b;
};

// A scene is shapes painted in order over a gradient background; a sample
// takes the colour of the last shape that contains it.
struct Shape {
    enum Kind { POLYGON, RING, TEXTURE } kind;
    std::vector<float> xs, ys;   // polygon, counter-clockwise
    float cx, cy, inner, outer;  // ring
    float x0, y0, x1, y1;        // texture rectangle
    Colour colour;
};

struct Scene {
    std::vector<Shape> shapes;
    // Shapes whose bounds meet each 16 x 16 pixel tile, in painting order.
    int tilesX = 0, tilesY = 0;
    std::vector<std::vector<int>> tiles;
};

static const int TILE = 16;

static const float PI = 3.14159265f;

static uint32_t hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

static bool inside(const Shape& s, float x, float y)
{
    switch (s.kind) {
    case Shape::POLYGON: {
        size_t n = s.xs.size();
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            float ex = s.xs[j] - s.xs[i], ey = s.ys[j] - s.ys[i];
            if (ex * (y - s.ys[i]) - ey * (x - s.xs[i]) < 0.0f)
                return false;
        }
        return true;
    }
    case Shape::RING: {
        float d2 = (x - s.cx) * (x - s.cx) + (y - s.cy) * (y - s.cy);
        return d2 >= s.inner * s.inner && d2 < s.outer * s.outer;
    }
    case Shape::TEXTURE:
        return x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
    }
    return false;
}

static void bounds(const Shape& s, float& x0, float& y0, float& x1, float& y1)
{
    if (s.kind == Shape::POLYGON) {
        x0 = x1 = s.xs[0];
        y0 = y1 = s.ys[0];
        for (size_t i = 1; i < s.xs.size(); ++i) {
            x0 = std::fmin(x0, s.xs[i]);
            x1 = std::fmax(x1, s.xs[i]);
            y0 = std::fmin(y0, s.ys[i]);
            y1 = std::fmax(y1, s.ys[i]);
        }
    } else if (s.kind == Shape::RING) {
        x0 = s.cx - s.outer;
        x1 = s.cx + s.outer;
        y0 = s.cy - s.outer;
        y1 = s.cy + s.outer;
    } else {
        x0 = s.x0;
        y0 = s.y0;
        x1 = s.x1;
        y1 = s.y1;
    }
}

static void buildTiles(Scene& scene, int w, int h)
{
    scene.tilesX = (w + TILE - 1) / TILE;
    scene.tilesY = (h + TILE - 1) / TILE;
    scene.tiles.assign((size_t)scene.tilesX * scene.tilesY, {});
    for (int i = 0; i < (int)scene.shapes.size(); ++i) {
        float x0, y0, x1, y1;
        bounds(scene.shapes[i], x0, y0, x1, y1);
        int tx0 = std::max(0, (int)std::floor(x0) / TILE - 1), tx1 = std::min(scene.tilesX - 1, (int)std::ceil(x1) / TILE + 1);
        int ty0 = std::max(0, (int)std::floor(y0) / TILE - 1), ty1 = std::min(scene.tilesY - 1, (int)std::ceil(y1) / TILE + 1);
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx)
                scene.tiles[(size_t)ty * scene.tilesX + tx].push_back(i);
    }
}

// Which shape a sample of pixel (px, py) hits (0 = background, i + 1 = shape i).
static int hit(const Scene& scene, int px, int py, float x, float y)
{
    const std::vector<int>& list = scene.tiles[(size_t)(py / TILE) * scene.tilesX + px / TILE];
    for (int k = (int)list.size() - 1; k >= 0; --k)
        if (inside(scene.shapes[list[k]], x, y))
            return list[k] + 1;
    return 0;
}

// Colour of a pixel that lies wholly in one shape: the background gradient is
// linear, so its pixel average is its value at the centre; the texture is
// constant over each pixel.
static Colour shade(const Scene& scene, int id, int w, int h, int px, int py)
{
    if (id == 0)
        return { 0.15f + 0.25f * px / w, 0.2f + 0.15f * py / h, 0.35f - 0.2f * px / w };
    const Shape& s = scene.shapes[id - 1];
    if (s.kind == Shape::TEXTURE) {
        uint32_t v = hash((uint32_t)px * 7919u + (uint32_t)py * 104729u);
        float t = (v & 255) / 255.0f;
        bool check = ((px / 3) + (py / 3)) & 1;
        return { 0.3f + 0.5f * t, check ? 0.7f : 0.35f, 0.2f + 0.6f * ((v >> 8) & 255) / 255.0f };
    }
    return s.colour;
}

static Shape polygon(std::vector<float> xs, std::vector<float> ys, Colour c)
{
    Shape s{};
    s.kind = Shape::POLYGON;
    s.xs = xs;
    s.ys = ys;
    s.colour = c;
    return s;
}

static Shape rotatedRect(float cx, float cy, float halfW, float halfH, float angle, Colour c)
{
    float ca = std::cos(angle), sa = std::sin(angle);
    std::vector<float> xs, ys;
    const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    for (const auto& k : corners) {
        float x = k[0] * halfW, y = k[1] * halfH;
        xs.push_back(cx + x * ca - y * sa);
        ys.push_back(cy + x * sa + y * ca);
    }
    return polygon(xs, ys, c);
}

static Shape line(float x0, float y0, float x1, float y1, float width, Colour c)
{
    float angle = std::atan2(y1 - y0, x1 - x0);
    float length = std::hypot(x1 - x0, y1 - y0);
    return rotatedRect(0.5f * (x0 + x1), 0.5f * (y0 + y1), 0.5f * length, 0.5f * width, angle, c);
}

static Shape ring(float cx, float cy, float inner, float outer, Colour c)
{
    Shape s{};
    s.kind = Shape::RING;
    s.cx = cx;
    s.cy = cy;
    s.inner = inner;
    s.outer = outer;
    s.colour = c;
    return s;
}

// The test card: polygons at many angles, thin lines, a wheel, text-like
// strokes and a textured patch, laid out in a 3 x 2 grid of cells.
static Scene testCard(int w, int h, float shift, float wheelAngle)
{
    Scene scene;
    float cw = w / 3.0f, ch = h / 2.0f;
    const Colour light = { 0.92f, 0.9f, 0.85f }, dark = { 0.05f, 0.05f, 0.08f };
    const Colour red = { 0.85f, 0.2f, 0.15f }, teal = { 0.1f, 0.6f, 0.55f };

    // Polygons at many angles.
    for (int i = 0; i < 12; ++i) {
        float angle = (2.0f + 7.3f * i) * PI / 180.0f;
        float cx = (i % 4 + 0.5f) * cw / 4.0f + shift, cy = h - (i / 4 + 0.5f) * ch / 3.0f;
        scene.shapes.push_back(rotatedRect(cx, cy, cw / 11.0f, ch / 9.0f, angle, i % 3 == 0 ? light : (i % 3 == 1 ? red : teal)));
    }
    // Thin lines: a fan, one and three quarter pixel wide.
    for (int i = 0; i < 24; ++i) {
        float angle = i * PI / 24.0f + 0.05f;
        float cx = cw * 1.5f + shift, cy = h - ch * 0.5f, r = ch * 0.45f;
        scene.shapes.push_back(line(cx + 0.15f * r * std::cos(angle), cy + 0.15f * r * std::sin(angle),
                                    cx + r * std::cos(angle), cy + r * std::sin(angle), i % 2 ? 1.0f : 0.75f,
                                    i % 2 ? light : dark));
    }
    // Wheel: rim, spokes, hub.
    {
        float cx = cw * 2.5f + shift, cy = h - ch * 0.5f, r = ch * 0.42f;
        scene.shapes.push_back(ring(cx, cy, r * 0.9f, r, light));
        for (int i = 0; i < 16; ++i) {
            float a = wheelAngle + i * 2.0f * PI / 16.0f;
            scene.shapes.push_back(line(cx, cy, cx + r * 0.92f * std::cos(a), cy + r * 0.92f * std::sin(a), 2.0f, light));
        }
        scene.shapes.push_back(ring(cx, cy, 0.0f, r * 0.12f, red));
    }
    // Text-like strokes: rows of small glyphs made of bars and rings.
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 18; ++col) {
            float x = col * cw / 18.0f + 4.0f + shift, y = ch - (row + 1) * ch / 7.0f;
            float gh = ch / 12.0f, gw = gh * 0.6f, stroke = 1.5f;
            int kind = (row * 18 + col) % 4;
            Colour c = row % 2 ? light : dark;
            scene.shapes.push_back(line(x, y, x + (kind == 1 ? gw : 0.0f), y + gh, stroke, c));
            if (kind == 0)
                scene.shapes.push_back(ring(x + gw * 0.5f, y + gh * 0.35f, gh * 0.35f - stroke, gh * 0.35f, c));
            else if (kind == 2)
                scene.shapes.push_back(line(x, y + gh * 0.5f, x + gw, y + gh * 0.55f, stroke, c));
            else
                scene.shapes.push_back(line(x + gw, y, x + gw * 0.2f, y + gh, stroke, c));
        }
    }
    // Textured patch, pixel aligned: every change to it is a loss.
    {
        Shape s{};
        s.kind = Shape::TEXTURE;
        s.x0 = std::floor(cw * 1.1f);
        s.y0 = std::floor(ch * 0.1f);
        s.x1 = std::floor(cw * 1.9f);
        s.y1 = std::floor(ch * 0.9f);
        scene.shapes.push_back(s);
    }
    // A large slanted polygon over the last cell, edges at shallow angles.
    scene.shapes.push_back(polygon({ cw * 2.05f + shift, cw * 2.95f + shift, cw * 2.9f + shift, cw * 2.1f + shift },
                                   { ch * 0.15f, ch * 0.1f + 9.0f, ch * 0.85f, ch * 0.9f - 20.0f }, light));
    scene.shapes.push_back(rotatedRect(cw * 2.5f + shift, ch * 0.5f, cw * 0.25f, ch * 0.2f, 0.6f, red));
    return scene;
}

struct Rendered {
    std::vector<float> aliased, truth;  // RGB, bottom row first
    std::vector<unsigned char> edge;
};

static Rendered render(Scene scene, int w, int h)
{
    buildTiles(scene, w, h);
    Rendered out;
    out.aliased.resize((size_t)w * h * 3);
    out.truth.resize((size_t)w * h * 3);
    out.edge.resize((size_t)w * h);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            size_t at = (size_t)py * w + px;
            int centre = hit(scene, px, py, px + 0.5f, py + 0.5f);
            Colour c = shade(scene, centre, w, h, px, py);
            out.aliased[3 * at] = c.r;
            out.aliased[3 * at + 1] = c.g;
            out.aliased[3 * at + 2] = c.b;

            // A 3 x 3 probe finds every shape wider than half a pixel; only
            // pixels where it sees more than one shape are supersampled.
            bool uniform = true;
            for (int j = 0; j < 3 && uniform; ++j)
                for (int i = 0; i < 3 && uniform; ++i)
                    uniform = hit(scene, px, py, px + 0.02f + 0.48f * i, py + 0.02f + 0.48f * j) == centre;
            Colour sum = { 0, 0, 0 };
            if (uniform) {
                sum = c;
            } else {
                for (int j = 0; j < 8; ++j) {
                    for (int i = 0; i < 8; ++i) {
                        Colour s = shade(scene, hit(scene, px, py, px + (i + 0.5f) / 8.0f, py + (j + 0.5f) / 8.0f), w, h, px, py);
                        sum.r += s.r / 64.0f;
                        sum.g += s.g / 64.0f;
                        sum.b += s.b / 64.0f;
                    }
                }
            }
            out.truth[3 * at] = sum.r;
            out.truth[3 * at + 1] = sum.g;
            out.truth[3 * at + 2] = sum.b;
            out.edge[at] = !uniform;
        }
    }
    return out;
}

static std::vector<unsigned char> toBytes(const std::vector<float>& rgb)
{
    std::vector<unsigned char> rgba(rgb.size() / 3 * 4);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        for (int c = 0; c < 3; ++c)
            rgba[4 * i + c] = (unsigned char)std::lround(std::fmin(std::fmax(rgb[3 * i + c], 0.0f), 1.0f) * 255.0f);
        rgba[4 * i + 3] = 255;
    }
    return rgba;
}

static void upload(GLRenderTexture& texture, const std::vector<unsigned char>& rgba)
{
    glBindTexture(GL_TEXTURE_2D, texture.texture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

static std::vector<unsigned char> download(GLRenderTexture& texture)
{
    std::vector<unsigned char> rgba((size_t)texture.width() * texture.height() * 4);
    glBindTexture(GL_TEXTURE_2D, texture.texture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgba;
}

// Through the program's own image writer; an existing file is replaced.
static void writePNG(const std::string& path, const std::vector<unsigned char>& rgba, int w, int h)
{
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = rgba[4 * i + c];
    std::remove(path.c_str());
    savePixels(std::move(rgb), (uint32_t)w, (uint32_t)h, path);
}

// Squared error sums over edge and non-edge pixels, in 8-bit levels.
struct ErrorSums {
    double edge = 0, other = 0;
    size_t edgeCount = 0, otherCount = 0;
    void add(const std::vector<unsigned char>& out, const std::vector<unsigned char>& truth, const std::vector<unsigned char>& isEdge)
    {
        for (size_t i = 0; i < isEdge.size(); ++i) {
            double e = 0;
            for (int c = 0; c < 3; ++c) {
                double d = (double)out[4 * i + c] - truth[4 * i + c];
                e += d * d;
            }
            if (isEdge[i]) {
                edge += e;
                edgeCount += 3;
            } else {
                other += e;
                otherCount += 3;
            }
        }
    }
};

static double psnr(double sum, size_t count)
{
    double mse = sum / (double)count;
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

int main(int argc, char** argv)
{
    int w = 1280, h = 720;
    std::string imageDirectory;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc)
            imageDirectory = argv[++i];
        else if (i + 1 < argc && std::atoi(argv[i]) > 0) {
            w = std::atoi(argv[i]);
            h = std::atoi(argv[++i]);
        }
    }

    initImageSaving();
    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(w, h, "aa_quality", nullptr, nullptr);
    if (!window)
        return 1;
    glfwMakeContextCurrent(window);
    glewInit();
    glGetError();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, w, h);

    // Shaders and tables are found beside the program.
    if (chdir(VEXA_DIST_DIR) != 0)
        return 1;
    std::string prelude = makeFramePrelude(w, h);
    AAManager aa(w, h, prelude, [](const std::string&) {});
    GLRenderTexture source(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    GLRenderTexture target(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);

    // ---- Still scenes: the test card at three sub-pixel placements. ----
    ErrorSums sums[5];
    // The same per cell of the test card, to see which kind of content a mode handles.
    const char* cellNames[6] = { "text", "texture", "slanted", "polygons", "lines", "wheel" };
    ErrorSums cellSums[5][6];
    const float placements[3][2] = { { 0.0f, 0.1f }, { 0.37f, 0.9f }, { 0.71f, 1.7f } };
    for (int s = 0; s < 3; ++s) {
        Rendered r = render(testCard(w, h, placements[s][0], placements[s][1]), w, h);
        std::vector<unsigned char> aliased = toBytes(r.aliased), truth = toBytes(r.truth);
        upload(source, aliased);
        for (int mode = 0; mode < 5; ++mode) {
            aa.mode = mode;
            // The temporal mode settles on a still scene; measure it settled.
            for (int frame = 0; frame < (mode == 3 ? 6 : 1); ++frame)
                aa.apply(source, target);
            std::vector<unsigned char> out = download(target);
            sums[mode].add(out, truth, r.edge);
            for (int cell = 0; cell < 6; ++cell) {
                std::vector<unsigned char> mask(r.edge.size(), 0), inCell(r.edge.size(), 0);
                int cx = cell % 3, cy = cell / 3;
                for (int y = cy * h / 2; y < (cy + 1) * h / 2; ++y) {
                    for (int x = cx * w / 3; x < (cx + 1) * w / 3; ++x) {
                        size_t at = (size_t)y * w + x;
                        inCell[at] = 1;
                        mask[at] = r.edge[at];
                    }
                }
                ErrorSums cellSum;
                cellSum.add(out, truth, mask);
                // Pixels outside the cell were counted as non-edge: take them out again.
                ErrorSums outside;
                std::vector<unsigned char> none(r.edge.size(), 0);
                for (size_t i = 0; i < inCell.size(); ++i)
                    if (!inCell[i])
                        none[i] = 1;
                outside.add(out, truth, none);
                cellSum.other -= outside.edge;
                cellSum.otherCount -= outside.edgeCount;
                cellSums[mode][cell].edge += cellSum.edge;
                cellSums[mode][cell].edgeCount += cellSum.edgeCount;
                cellSums[mode][cell].other += cellSum.other;
                cellSums[mode][cell].otherCount += cellSum.otherCount;
            }
            if (s == 0 && !imageDirectory.empty())
                writePNG(imageDirectory + "/aa_" + aaModeNames[mode] + ".png", out, w, h);
        }
        if (s == 0 && !imageDirectory.empty())
            writePNG(imageDirectory + "/aa_truth.png", truth, w, h);
    }

    std::printf("Anti-aliasing quality, %d x %d, test card at 3 placements, PSNR in dB against 8 x 8 supersampling\n", w, h);
    std::printf("%-6s %12s %14s\n", "mode", "edge pixels", "other pixels");
    for (int mode = 0; mode < 5; ++mode)
        std::printf("%-6s %12.2f %14.2f\n", aaModeNames[mode], psnr(sums[mode].edge, sums[mode].edgeCount),
                    psnr(sums[mode].other, sums[mode].otherCount));
    std::printf("(%zu edge and %zu other pixels per placement)\n", sums[0].edgeCount / 9, sums[0].otherCount / 9);
    std::printf("\nPer cell, PSNR in dB on edge pixels / other pixels\n%-6s", "mode");
    for (int cell = 0; cell < 6; ++cell)
        std::printf(" %15s", cellNames[cell]);
    std::printf("\n");
    for (int mode = 0; mode < 5; ++mode) {
        std::printf("%-6s", aaModeNames[mode]);
        for (int cell = 0; cell < 6; ++cell) {
            const ErrorSums& c = cellSums[mode][cell];
            std::printf("   %5.2f / %5.2f", c.edgeCount ? psnr(c.edge, c.edgeCount) : 0.0, psnr(c.other, c.otherCount));
        }
        std::printf("\n");
    }

    // ---- Moving scene: flicker on edges. ----
    if (std::getenv("AA_QUALITY_NO_FLICKER"))
        return 0;
    const int FRAMES = 24, SETTLE = 4;
    const float SPEED = 0.13f;  // pixels per frame; the wheel turns 0.1 degree per frame
    std::vector<std::vector<unsigned char>> truthFrames, aliasedFrames;
    std::vector<std::vector<unsigned char>> edgeFrames;
    for (int f = 0; f < FRAMES; ++f) {
        Rendered r = render(testCard(w, h, f * SPEED, f * 0.1f * PI / 180.0f), w, h);
        aliasedFrames.push_back(toBytes(r.aliased));
        truthFrames.push_back(toBytes(r.truth));
        edgeFrames.push_back(r.edge);
    }
    std::printf("\nFlicker on a slowly moving scene (%.2f px per frame, %d frames): RMS of (output change - true change)\n"
                "between consecutive frames on edge pixels, in 8-bit levels\n", SPEED, FRAMES - SETTLE);
    for (int mode = 0; mode < 5; ++mode) {
        aa.mode = mode;
        std::vector<unsigned char> previous;
        double sum = 0;
        size_t count = 0;
        for (int f = 0; f < FRAMES; ++f) {
            upload(source, aliasedFrames[f]);
            aa.apply(source, target);
            std::vector<unsigned char> out = download(target);
            if (f > SETTLE) {
                for (size_t i = 0; i < edgeFrames[f].size(); ++i) {
                    if (!edgeFrames[f][i] && !edgeFrames[f - 1][i])
                        continue;
                    for (int c = 0; c < 3; ++c) {
                        double change = (double)out[4 * i + c] - previous[4 * i + c];
                        double trueChange = (double)truthFrames[f][4 * i + c] - truthFrames[f - 1][4 * i + c];
                        sum += (change - trueChange) * (change - trueChange);
                        ++count;
                    }
                }
            }
            previous = out;
        }
        std::printf("%-6s %8.2f\n", aaModeNames[mode], std::sqrt(sum / (double)count));
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
