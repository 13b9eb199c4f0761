#include "PresenterFixture.h"

#include "platform/decklink/TestPattern.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// Rows of A (bottom first) turned into top-first RGB, as a picture file has them.
static std::string uprightRgb(const std::vector<unsigned char>& rgba, int width, int height)
{
    std::string rgb((size_t)width * height * 3, '\0');
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[((size_t)row * width + x) * 3 + c] = (char)rgba[(((size_t)(height - 1 - row)) * width + x) * 4 + c];
    return rgb;
}

struct FfmpegCase {
    const char* name;
    int width, height;
    bool fullRange;
    const char* matrix;
};

// The software card's test pattern converted by Vexa and by ffmpeg's own
// scaler (exact rounding, chroma interpolated), compared pixel by pixel.
// Render texture A is kept as a PNG beside the test's output for a look.
TEST(Conversion, TestPatternAgainstFfmpeg)
{
    // The reference is made by ffmpeg (tools/deps.sh installs it); without it
    // there is nothing to compare with, which must not pass as a skip.
    ASSERT_EQ(0, runCommand("ffmpeg -version >/dev/null 2>&1")) << "ffmpeg is not installed";
    const FfmpegCase cases[] = {
        { "720p_limited", 1280, 720, false, "bt709" },
        { "pal_full", 720, 576, true, "bt601" },
    };
    for (const FfmpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        PresenterFixture fixture(c.width, c.height);
        if (c.fullRange)
            fixture.presenter().toggleRGBRange();
        std::vector<unsigned char> frame((size_t)c.width * c.height * 2);
        TestPattern(c.width, c.height).render(0, frame.data());
        std::string vexa = uprightRgb(fixture.convert(frame), c.width, c.height);

        writeWholeFile("frame.uyvy", std::string(frame.begin(), frame.end()));
        char command[1024];
        std::snprintf(command, sizeof(command),
                      "ffmpeg -v error -y -f rawvideo -pix_fmt uyvy422 -s %dx%d -i frame.uyvy "
                      "-vf scale=in_color_matrix=%s:in_range=%s:out_range=pc:flags=accurate_rnd+full_chroma_int+bitexact "
                      "-pix_fmt rgb24 -f rawvideo ffmpeg.rgb",
                      c.width, c.height, c.matrix, c.fullRange ? "pc" : "tv");
        ASSERT_EQ(0, runCommand(command));
        std::string ffmpeg = readWholeFile("ffmpeg.rgb");
        ASSERT_EQ(vexa.size(), ffmpeg.size());

        // ffmpeg's chroma filter is wider than ours and sited differently, so
        // pixels near a chroma change differ by design; elsewhere both must agree.
        int largest = 0, largestFlat = 0;
        size_t flatPixels = 0;
        int pairs = c.width / 2;
        for (int row = 0; row < c.height; ++row) {
            const unsigned char* groups = &frame[(size_t)row * c.width * 2];
            for (int x = 0; x < c.width; ++x) {
                bool flat = true;
                for (int pair = std::max(0, x / 2 - 2); pair <= std::min(pairs - 1, x / 2 + 2); ++pair)
                    flat = flat && groups[pair * 4] == groups[(x / 2) * 4] && groups[pair * 4 + 2] == groups[(x / 2) * 4 + 2];
                flatPixels += flat;
                for (int channel = 0; channel < 3; ++channel) {
                    size_t i = ((size_t)row * c.width + x) * 3 + channel;
                    int difference = std::abs((int)(unsigned char)vexa[i] - (int)(unsigned char)ffmpeg[i]);
                    largest = std::max(largest, difference);
                    if (flat)
                        largestFlat = std::max(largestFlat, difference);
                }
            }
        }
        std::printf("%s: largest difference to ffmpeg %d where chroma is flat (%zu of %d pixels), %d at chroma edges\n",
                    c.name, largestFlat, flatPixels, c.width * c.height, largest);
        EXPECT_LE(largestFlat, 1);
        EXPECT_GT(flatPixels, (size_t)c.width * c.height * 9 / 10);

        writeWholeFile("a.rgb", vexa);
        std::string png = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          "/vexa_render_texture_a_" + c.name + ".png";
        std::snprintf(command, sizeof(command), "convert -size %dx%d -depth 8 rgb:a.rgb '%s'", c.width, c.height,
                      png.c_str());
        if (runCommand(command) == 0)
            std::printf("render texture A written to %s\n", png.c_str());
    }
}
