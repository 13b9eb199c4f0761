// Picture quality of the scaling modes against ffmpeg's Lanczos scaler.
//
//   scaling_quality [dist directory] [output directory] [[name=]picture file ...]
//
// Scene: a synthetic 16:9 picture defined on a continuous 1920 x 1080 canvas,
// in four panels: text-like glyphs (sharp strokes 2 to 8 canvas units wide),
// a zone plate up to 0.25 cycles per canvas unit, smooth colour gradients and
// flat areas with hard edges.
//
// Both images are rendered from the scene by averaging it over each pixel's
// area (8 x 8 samples per canvas unit square at 1080p, 6 x 6 per pixel at 720p):
//   truth.ppm  1920 x 1080, the reference
//   frame.ppm  1280 x 720, what the scalers get
// The frame is enlarged to 1920 x 1080 by each Vexa mode (drawn into a hidden
// 1920 x 1080 window) and by ffmpeg, as given (packed RGB) and on planar RGB
// so that ffmpeg does not pass through YUV. Every result is compared with
// truth.ppm:
//   PSNR      over all pixels and the three channels, 8-bit: the whole picture,
//             and each panel without 8 pixels along its sides (the panels'
//             borders are hard edges of their own)
//   ringing   in the hard-edge panel: for every pixel and channel, how far the
//             result lies outside the range [min, max] of truth.ppm in the
//             7 x 7 window around that pixel, in 8-bit levels; the mean over
//             the panel, over the pixels within 6 of an edge, and the maximum.
// A line "Lanczos formula" is Lanczos a = 3 computed on the CPU in double
// precision from the same frame: what the GPU's table lookups, half floats and
// texture arithmetic should come close to.
//
// Each picture file given (anything ffmpeg reads, e.g. a photograph or a
// desktop wallpaper) is a further scene: brought to 1920 x 1080 by ffmpeg
// (scaled to cover it and cropped to it; a picture of that size is left as
// it is) as the truth, and averaged over each 720p pixel's area (1.5 x 1.5
// truth pixels) as the frame. A detailed natural picture shows softness that
// the synthetic one may not. For these, only the whole picture's PSNR is
// printed; the images go to a folder per picture.
//
// Last, per scene, how far Vexa's Fixed Lanczos lies from the formula: the
// share of 8-bit values that differ, the largest difference and the mean
// (signed: a rounding or placement bias shows there).
// Needs an X display and ffmpeg on the path.

#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"
#include "quality/ScalingManager.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
};

static const double CANVAS_WIDTH = 1920.0, CANVAS_HEIGHT = 1080.0;

// --- the scene ---------------------------------------------------------------

static uint32_t hash(uint32_t x)
{
    x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16;
    return x;
}

// Glyph panel: rows of 5 x 7 dot glyphs made up at random, three sizes, dark
// on light and light on dark.
static void glyphs(double x, double y, double* c)
{
    struct Row { double top, dot; double ink[3], paper[3]; };
    static const Row rows[] = {
        { 10, 2, { 0.02, 0.02, 0.02 }, { 0.98, 0.98, 0.98 } },
        { 40, 2, { 0.02, 0.02, 0.02 }, { 0.98, 0.98, 0.98 } },
        { 70, 3, { 0.02, 0.02, 0.02 }, { 0.98, 0.98, 0.98 } },
        { 110, 3, { 0.95, 0.95, 0.95 }, { 0.05, 0.10, 0.35 } },
        { 150, 4, { 0.02, 0.02, 0.02 }, { 0.98, 0.98, 0.98 } },
        { 200, 4, { 0.85, 0.10, 0.05 }, { 0.98, 0.95, 0.70 } },
        { 250, 6, { 0.02, 0.02, 0.02 }, { 0.98, 0.98, 0.98 } },
        { 320, 6, { 0.98, 0.98, 0.98 }, { 0.02, 0.02, 0.02 } },
        { 390, 8, { 0.02, 0.02, 0.02 }, { 0.98, 0.98, 0.98 } },
        { 470, 8, { 0.10, 0.30, 0.90 }, { 0.98, 0.98, 0.98 } },
    };
    const Row* row = &rows[0];
    for (const Row& r : rows)
        if (y >= r.top)
            row = &r;
    double cellWidth = 6 * row->dot, cellHeight = 9 * row->dot;
    double gx = (x - 10) / cellWidth, gy = (y - row->top) / cellHeight;
    bool ink = false;
    if (gx >= 0 && gy >= 0 && gy < 1) {
        int cell = (int)gx;
        int dotX = (int)((gx - cell) * 6), dotY = (int)(gy * 9) - 1;
        if (dotX < 5 && dotY >= 0 && dotY < 7 && (cell % 9) != 8)
            ink = (hash((uint32_t)(cell * 131 + (int)row->top * 7919) * 64 + dotY * 5 + dotX) & 3) != 0;
    }
    for (int k = 0; k < 3; k++)
        c[k] = ink ? row->ink[k] : row->paper[k];
}

static void zonePlate(double x, double y, double* c)
{
    double dx = x - 1440, dy = y - 270;
    double r2 = dx * dx + dy * dy;
    // Local frequency k r / pi: 0.25 cycles per canvas unit at r = 260.
    const double k = M_PI * 0.25 / 260.0;
    double v = r2 < 260.0 * 260.0 ? 0.5 + 0.45 * std::cos(k * r2) : 0.5;
    c[0] = c[1] = c[2] = v;
}

static void gradients(double x, double y, double* c)
{
    double u = x / 960.0, v = (y - 540) / 540.0;
    c[0] = 0.5 + 0.3 * std::sin(2.1 * u + 1.3 * v) + 0.15 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.4) * (v - 0.4)) * 12);
    c[1] = 0.45 + 0.25 * std::cos(1.7 * u - 2.2 * v) + 0.2 * std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.6) * (v - 0.6)) * 20);
    c[2] = 0.4 + 0.3 * std::sin(3.0 * u * v + 0.5) - 0.2 * std::exp(-((u - 0.5) * (u - 0.5) + (v - 0.2) * (v - 0.2)) * 30);
}

static void hardEdges(double x, double y, double* c)
{
    double v = 0.2;
    if (x > 1010 && x < 1300 && y > 590 && y < 800)
        v = 0.85;
    double dx = x - 1600, dy = y - 720;
    if (dx * dx + dy * dy < 130.0 * 130.0)
        v = 0.6;
    if (y > 860 && x - 960 > (y - 860) * 2.5)
        v = (x > 1500) ? 0.95 : 0.05;
    for (int k = 0; k < 3; k++)
        c[k] = v;
}

static void scene(double x, double y, double* c)
{
    if (y < 540)
        (x < 960 ? glyphs : zonePlate)(x, y, c);
    else
        (x < 960 ? gradients : hardEdges)(x, y, c);
}

// Averages the scene over each pixel's area, samples x samples per pixel.
static Image render(int width, int height, int samples)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize((size_t)width * height * 3);
    double scaleX = CANVAS_WIDTH / width, scaleY = CANVAS_HEIGHT / height;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double sum[3] = { 0, 0, 0 };
            for (int sy = 0; sy < samples; sy++) {
                for (int sx = 0; sx < samples; sx++) {
                    double c[3];
                    scene((x + (sx + 0.5) / samples) * scaleX, (y + (sy + 0.5) / samples) * scaleY, c);
                    for (int k = 0; k < 3; k++)
                        sum[k] += c[k];
                }
            }
            for (int k = 0; k < 3; k++) {
                double v = sum[k] / (samples * samples);
                image.rgb[((size_t)y * width + x) * 3 + k] = (unsigned char)std::lround(std::min(1.0, std::max(0.0, v)) * 255);
            }
        }
    }
    return image;
}

// --- files -----------------------------------------------------------------

static void writePPM(const std::string& path, const Image& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "Cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    std::fwrite(image.rgb.data(), 1, image.rgb.size(), file);
    std::fclose(file);
}

static Image readPPM(const std::string& path)
{
    Image image;
    FILE* file = std::fopen(path.c_str(), "rb");
    int maxValue = 0;
    if (!file || std::fscanf(file, "P6 %d %d %d", &image.width, &image.height, &maxValue) != 3 || maxValue != 255) {
        std::fprintf(stderr, "Cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::fgetc(file);
    image.rgb.resize((size_t)image.width * image.height * 3);
    if (std::fread(image.rgb.data(), 1, image.rgb.size(), file) != image.rgb.size()) {
        std::fprintf(stderr, "Short file %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
    return image;
}

// --- measures ----------------------------------------------------------------

static double psnr(const Image& a, const Image& b, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    size_t count = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            for (int k = 0; k < 3; k++) {
                size_t i = ((size_t)y * a.width + x) * 3 + k;
                double d = (double)a.rgb[i] - (double)b.rgb[i];
                sum += d * d;
                count++;
            }
        }
    }
    double mse = sum / count;
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

struct Ringing { double mean, meanNearEdges, max; };

static Ringing ringing(const Image& result, const Image& truth, int x0, int y0, int x1, int y1)
{
    Ringing r = { 0, 0, 0 };
    double nearSum = 0;
    size_t count = 0, nearCount = 0;
    for (int y = y0 + 3; y < y1 - 3; y++) {
        for (int x = x0 + 3; x < x1 - 3; x++) {
            bool nearEdge = false;
            for (int dy = -6; dy <= 6 && !nearEdge; dy++)
                for (int dx = -6; dx <= 6 && !nearEdge; dx++) {
                    int xx = std::min(std::max(x + dx, 0), truth.width - 1), yy = std::min(std::max(y + dy, 0), truth.height - 1);
                    nearEdge = std::abs((int)truth.rgb[((size_t)yy * truth.width + xx) * 3] - (int)truth.rgb[((size_t)y * truth.width + x) * 3]) > 64;
                }
            for (int k = 0; k < 3; k++) {
                int lo = 255, hi = 0;
                for (int dy = -3; dy <= 3; dy++)
                    for (int dx = -3; dx <= 3; dx++) {
                        int v = truth.rgb[((size_t)(y + dy) * truth.width + x + dx) * 3 + k];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                int v = result.rgb[((size_t)y * result.width + x) * 3 + k];
                double outside = std::max(0, v - hi) + std::max(0, lo - v);
                r.mean += outside;
                r.max = std::max(r.max, outside);
                count++;
                if (nearEdge) {
                    nearSum += outside;
                    nearCount++;
                }
            }
        }
    }
    r.mean /= count;
    r.meanNearEdges = nearCount ? nearSum / nearCount : 0;
    return r;
}

// Averages the image over each output pixel's area, pixels partly covered
// counting by the part covered.
static Image areaAverage(const Image& source, int width, int height)
{
    // Coverage of source pixels by one output pixel along one axis.
    struct Span { int first; std::vector<double> weights; };
    auto spans = [](int sourceSize, int size) {
        std::vector<Span> result(size);
        double step = (double)sourceSize / size;
        for (int i = 0; i < size; i++) {
            double from = i * step, to = (i + 1) * step;
            result[i].first = (int)std::floor(from);
            for (int s = result[i].first; s < to && s < sourceSize; s++)
                result[i].weights.push_back((std::min(to, s + 1.0) - std::max(from, (double)s)) / step);
        }
        return result;
    };
    std::vector<Span> columns = spans(source.width, width), rows = spans(source.height, height);
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize((size_t)width * height * 3);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double sum[3] = { 0, 0, 0 };
            for (size_t j = 0; j < rows[y].weights.size(); j++) {
                for (size_t i = 0; i < columns[x].weights.size(); i++) {
                    double w = rows[y].weights[j] * columns[x].weights[i];
                    size_t at = ((size_t)(rows[y].first + j) * source.width + columns[x].first + i) * 3;
                    for (int k = 0; k < 3; k++)
                        sum[k] += w * source.rgb[at + k];
                }
            }
            for (int k = 0; k < 3; k++)
                image.rgb[((size_t)y * width + x) * 3 + k] = (unsigned char)std::lround(std::min(255.0, std::max(0.0, sum[k])));
        }
    }
    return image;
}

static double lanczos3(double x)
{
    x = std::fabs(x);
    if (x >= 3.0)
        return 0.0;
    if (x < 1e-12)
        return 1.0;
    double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Enlarging Lanczos a = 3 in double precision: pixel centres aligned, six taps
// a side, weights normalised, edges repeated; separable, rounded once at the end.
static Image lanczosFormula(const Image& frame, int width, int height)
{
    struct Taps { int first; double weights[6]; };
    auto taps = [](int frameSize, int size) {
        std::vector<Taps> result(size);
        for (int i = 0; i < size; i++) {
            double pos = (i + 0.5) * frameSize / size - 0.5;
            result[i].first = (int)std::floor(pos) - 2;
            double sum = 0;
            for (int k = 0; k < 6; k++)
                sum += result[i].weights[k] = lanczos3(result[i].first + k - pos);
            for (int k = 0; k < 6; k++)
                result[i].weights[k] /= sum;
        }
        return result;
    };
    std::vector<Taps> columns = taps(frame.width, width), rows = taps(frame.height, height);
    std::vector<double> wide((size_t)width * frame.height * 3);
    for (int y = 0; y < frame.height; y++)
        for (int x = 0; x < width; x++)
            for (int k = 0; k < 6; k++) {
                int fx = std::min(std::max(columns[x].first + k, 0), frame.width - 1);
                for (int c = 0; c < 3; c++)
                    wide[((size_t)y * width + x) * 3 + c] += columns[x].weights[k] * frame.rgb[((size_t)y * frame.width + fx) * 3 + c];
            }
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize((size_t)width * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++) {
                double v = 0;
                for (int k = 0; k < 6; k++) {
                    int fy = std::min(std::max(rows[y].first + k, 0), frame.height - 1);
                    v += rows[y].weights[k] * wide[((size_t)fy * width + x) * 3 + c];
                }
                image.rgb[((size_t)y * width + x) * 3 + c] = (unsigned char)std::lround(std::min(255.0, std::max(0.0, v)));
            }
    return image;
}

struct Difference { double shareDiffering, mean; int largest; };

static Difference difference(const Image& a, const Image& b)
{
    Difference d = { 0, 0, 0 };
    for (size_t i = 0; i < a.rgb.size(); i++) {
        int v = (int)a.rgb[i] - (int)b.rgb[i];
        d.shareDiffering += v != 0;
        d.mean += v;
        d.largest = std::max(d.largest, std::abs(v));
    }
    d.shareDiffering /= a.rgb.size();
    d.mean /= a.rgb.size();
    return d;
}

// --- Vexa ------------------------------------------------------------------

static Image scaleWithVexa(ScalingManager& manager, GLRenderTexture& frame, int mode, int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    manager.mode = mode;
    manager.apply(frame);
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(pixels.size());
    for (int y = 0; y < height; y++)
        std::copy_n(&pixels[(size_t)(height - 1 - y) * width * 3], width * 3, &image.rgb[(size_t)y * width * 3]);
    return image;
}

static void uploadFrame(GLRenderTexture& texture, const Image& image)
{
    std::vector<unsigned char> pixels((size_t)image.width * image.height * 4);
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            for (int k = 0; k < 4; k++)
                pixels[((size_t)(image.height - 1 - y) * image.width + x) * 4 + k] =
                    k < 3 ? image.rgb[((size_t)y * image.width + x) * 3 + k] : 255;
    glBindTexture(GL_TEXTURE_2D, texture.texture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

struct Result { std::string name; Image image; };

// Enlarges frame.ppm in the directory to 1920 x 1080 with each Vexa mode, the
// formula and ffmpeg; each result is written beside it.
static std::vector<Result> enlargeAll(ScalingManager& manager, GLRenderTexture& texture, const Image& frame,
                                      const std::string& directory)
{
    const int outWidth = 1920, outHeight = 1080;
    std::vector<Result> results;
    uploadFrame(texture, frame);
    const char* files[4] = { "vexa_bilinear", "vexa_nearest", "vexa_lanczos", "vexa_adaptive" };
    for (int mode = 0; mode < 4; mode++) {
        std::printf("Vexa %s ...\n", scalingModeNames[mode]);
        std::fflush(stdout);
        results.push_back({ std::string("Vexa ") + scalingModeNames[mode],
                            scaleWithVexa(manager, texture, mode, outWidth, outHeight) });
        writePPM(directory + "/" + files[mode] + ".ppm", results.back().image);
    }
    results.push_back({ "Lanczos formula", lanczosFormula(frame, outWidth, outHeight) });
    writePPM(directory + "/lanczos_formula.ppm", results.back().image);

    struct Peer { const char* name; const char* file; const char* filter; };
    const Peer peers[] = {
        { "ffmpeg lanczos", "ffmpeg_lanczos", "scale=1920:1080:flags=lanczos" },
        { "ffmpeg lanczos, planar RGB", "ffmpeg_lanczos_gbrp", "format=gbrp,scale=1920:1080:flags=lanczos" },
    };
    for (const Peer& peer : peers) {
        std::printf("%s ...\n", peer.name);
        std::fflush(stdout);
        std::string command = "ffmpeg -v error -y -i '" + directory + "/frame.ppm' -vf " + peer.filter +
                              " -pix_fmt rgb24 '" + directory + "/" + peer.file + ".ppm'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            std::exit(1);
        }
        results.push_back({ peer.name, readPPM(directory + "/" + peer.file + ".ppm") });
    }
    return results;
}

static void makeDirectory(const std::string& directory)
{
    std::string command = "mkdir -p '" + directory + "'";
    if (std::system(command.c_str()) != 0)
        std::exit(1);
}

// The picture file as a 1920 x 1080 truth, written as truth.ppm in the directory.
static Image loadPicture(const std::string& file, const std::string& directory)
{
    std::string command = "ffmpeg -v error -y -i '" + file +
                          "' -frames:v 1 -vf scale=1920:1080:force_original_aspect_ratio=increase:flags=lanczos,crop=1920:1080 -pix_fmt rgb24 '" + directory + "/truth.ppm'";
    if (file.find('\'') != std::string::npos || std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "Cannot read the picture %s\n", file.c_str());
        std::exit(1);
    }
    return readPPM(directory + "/truth.ppm");
}

// A picture given as name=file is called name; otherwise by its file name
// without the extension. Only letters, digits, '.', '-' and '_' are kept: the
// name is a folder in shell commands.
static std::string sceneName(const std::string& argument)
{
    size_t equals = argument.find('=');
    std::string name;
    if (equals != std::string::npos && equals > 0) {
        name = argument.substr(0, equals);
    } else {
        size_t slash = argument.rfind('/');
        name = slash == std::string::npos ? argument : argument.substr(slash + 1);
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name = name.substr(0, dot);
    }
    for (char& c : name)
        if (!std::isalnum((unsigned char)c) && c != '.' && c != '-' && c != '_')
            c = '_';
    return name;
}

static std::string pictureFile(const std::string& argument)
{
    size_t equals = argument.find('=');
    return equals != std::string::npos && equals > 0 ? argument.substr(equals + 1) : argument;
}

int main(int argc, char** argv)
{
    std::string distDirectory = argc > 1 ? argv[1] : "dist";
    std::string outDirectory = argc > 2 ? argv[2] : "scaling_quality";
    char cwd[4096];
    std::string here = getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" : std::string();
    if (outDirectory[0] != '/')
        outDirectory = here + outDirectory;
    if (outDirectory.find('\'') != std::string::npos) {
        std::fprintf(stderr, "The output directory must not contain a quote: %s\n", outDirectory.c_str());
        return 1;
    }
    struct Picture { std::string name, file; };
    std::vector<Picture> pictures;
    for (int i = 3; i < argc; i++) {
        Picture picture = { sceneName(argv[i]), pictureFile(argv[i]) };
        if (picture.file.empty())
            continue;
        if (picture.file[0] != '/')
            picture.file = here + picture.file;
        for (const Picture& other : pictures)
            if (other.name == picture.name)
                picture.name += "_" + std::to_string(i - 2);
        pictures.push_back(picture);
    }
    makeDirectory(outDirectory);

    const int outWidth = 1920, outHeight = 1080, frameWidth = 1280, frameHeight = 720;
    std::printf("Rendering the scene (truth 1920 x 1080, frame 1280 x 720) ...\n");
    std::fflush(stdout);
    Image truth = render(outWidth, outHeight, 8);
    Image frame = render(frameWidth, frameHeight, 6);
    writePPM(outDirectory + "/truth.ppm", truth);
    writePPM(outDirectory + "/frame.ppm", frame);

    struct PictureScene { std::string name; Image truth; std::vector<Result> results; };
    std::vector<PictureScene> scenes;
    for (const Picture& picture : pictures) {
        std::string directory = outDirectory + "/" + picture.name;
        makeDirectory(directory);
        std::printf("Picture %s ...\n", picture.file.c_str());
        std::fflush(stdout);
        Image pictureTruth = loadPicture(picture.file, directory);
        writePPM(directory + "/frame.ppm", areaAverage(pictureTruth, frameWidth, frameHeight));
        scenes.push_back({ picture.name, pictureTruth, {} });
    }

    std::vector<Result> results;
    if (chdir(distDirectory.c_str()) != 0) {
        std::fprintf(stderr, "Cannot enter %s\n", distDirectory.c_str());
        return 1;
    }
    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(outWidth, outHeight, "scaling_quality", nullptr, nullptr);
    if (!window)
        return 1;
    glfwMakeContextCurrent(window);
    glewInit();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    {
        ScalingManager manager(frameWidth, frameHeight, makeFramePrelude(frameWidth, frameHeight));
        GLRenderTexture texture(frameWidth, frameHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        results = enlargeAll(manager, texture, frame, outDirectory);
        for (PictureScene& scene : scenes) {
            std::string directory = outDirectory + "/" + scene.name;
            scene.results = enlargeAll(manager, texture, readPPM(directory + "/frame.ppm"), directory);
        }
    }
    glfwDestroyWindow(window);
    glfwTerminate();

    std::printf("\nPSNR against the 1920 x 1080 rendering, dB\n");
    std::printf("%-28s %8s %8s %8s %8s %8s\n", "scaler", "whole", "glyphs", "zone", "smooth", "edges");
    for (const Result& r : results) {
        std::printf("%-28s %8.2f %8.2f %8.2f %8.2f %8.2f\n", r.name.c_str(),
                    psnr(r.image, truth, 0, 0, 1920, 1080), psnr(r.image, truth, 8, 8, 952, 532),
                    psnr(r.image, truth, 968, 8, 1912, 532), psnr(r.image, truth, 8, 548, 952, 1072),
                    psnr(r.image, truth, 968, 548, 1912, 1072));
    }
    std::printf("\nRinging in the hard-edge panel: levels outside the truth's 7 x 7 range\n");
    std::printf("%-28s %10s %14s %8s\n", "scaler", "mean", "near edges", "max");
    for (const Result& r : results) {
        Ringing ring = ringing(r.image, truth, 968, 548, 1912, 1072);
        std::printf("%-28s %10.3f %14.3f %8.0f\n", r.name.c_str(), ring.mean, ring.meanNearEdges, ring.max);
    }
    if (!scenes.empty()) {
        std::printf("\nPictures: PSNR of the whole picture against the 1920 x 1080 original, dB\n");
        std::printf("%-28s", "scaler");
        for (const PictureScene& scene : scenes)
            std::printf(" %14.14s", scene.name.c_str());
        std::printf("\n");
        for (size_t i = 0; i < results.size(); i++) {
            std::printf("%-28s", results[i].name.c_str());
            for (const PictureScene& scene : scenes)
                std::printf(" %14.2f", psnr(scene.results[i].image, scene.truth, 0, 0, 1920, 1080));
            std::printf("\n");
        }
    }
    // Result lines as enlargeAll makes them.
    const size_t FIXED_LANCZOS = 2, FORMULA = 4;
    std::printf("\nVexa Fixed Lanczos against the Lanczos formula, 8-bit values\n");
    std::printf("%-28s %10s %8s %8s\n", "scene", "differing", "largest", "mean");
    auto printDifference = [&](const std::string& name, const std::vector<Result>& lines) {
        Difference d = difference(lines[FIXED_LANCZOS].image, lines[FORMULA].image);
        std::printf("%-28s %9.2f%% %8d %+8.4f\n", name.c_str(), 100.0 * d.shareDiffering, d.largest, d.mean);
    };
    printDifference("synthetic", results);
    for (const PictureScene& scene : scenes)
        printDifference(scene.name, scene.results);
    std::printf("\nImages in %s\n", outDirectory.c_str());
    return 0;
}
