#include "support/GLTestContext.h"
#include "support/Sha256.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

// The generated tables against the digests of the published reference bytes.
// A difference anywhere fails here; the tests below show where.
TEST(SmaaTables, GeneratedTablesEqualTheReference)
{
    struct Table {
        const char* name;
        size_t size;
        const char* sha256;
    };
    const Table tables[] = {
        { "smaa_area.raw", 179200, "35065cef2a02cabcad711d6bf430239ae64e27d71c4e4fa06f29cce2c992f0d2" },
        { "smaa_search.raw", 2178, "d8662c65f4a5d68d3682ceeb13ec3c177802251fb229b16c59f67ac171194d60" },
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        std::string generated = readWholeFile(distFile(std::string("textures/") + table.name));
        ASSERT_EQ(table.size, generated.size());
        EXPECT_EQ(table.sha256, sha256Hex(generated));
    }
}

// The reference's byte sums per 80-row band, orthogonal half (columns 0-79)
// and diagonal half (80-159): a rounding or operation-order slip in one kind
// of pattern or one subsample offset shows in its band.
TEST(SmaaTables, AreaBandSums)
{
    std::string area = readWholeFile(distFile("textures/smaa_area.raw"));
    ASSERT_EQ(179200u, area.size());
    const long orthogonal[7] = { 188868, 206314, 206314, 193524, 193524, 226694, 226694 };
    const long diagonal[7] = { 700527, 837472, 835273, 739094, 738138, 0, 0 };
    for (int band = 0; band < 7; ++band) {
        long sums[2] = { 0, 0 };
        for (int y = 80 * band; y < 80 * band + 80; ++y)
            for (int x = 0; x < 160; ++x)
                sums[x / 80] += (unsigned char)area[2 * (160 * y + x)] + (unsigned char)area[2 * (160 * y + x) + 1];
        EXPECT_EQ(orthogonal[band], sums[0]) << "orthogonal, band " << band;
        EXPECT_EQ(diagonal[band], sums[1]) << "diagonal, band " << band;
    }
}

// Spot checks that pin the layout: rows without padding, first row first.
TEST(SmaaTables, KnownTexels)
{
    std::string area = readWholeFile(distFile("textures/smaa_area.raw"));
    std::string search = readWholeFile(distFile("textures/smaa_search.raw"));
    ASSERT_EQ(179200u, area.size());
    ASSERT_EQ(2178u, search.size());
    auto areaTexel = [&](int x, int y) {
        size_t at = 2 * ((size_t)160 * y + x);
        return std::make_pair((int)(unsigned char)area[at], (int)(unsigned char)area[at + 1]);
    };
    struct Case {
        int x, y, r, g;
    };
    const Case cases[] = {
        { 16, 0, 0, 31 },    // left end high, shortest segment
        { 49, 49, 68, 0 },   // U shape, smoothed
        { 17, 129, 39, 2 },  // Z shape in the second subsample band
        { 80, 0, 64, 61 },   // diagonal, both lines of pattern 0
        { 40, 0, 0, 0 },     // tile index 2 is never written
        { 100, 450, 0, 0 },  // unused diagonal bands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "area texel " << c.x << "," << c.y);
        EXPECT_EQ(std::make_pair(c.r, c.g), areaTexel(c.x, c.y));
    }
    EXPECT_EQ(0, search[131]);
    const unsigned char row28[5] = { 254, 254, 0, 127, 127 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row28[i], (unsigned char)search[28 * 66 + i]) << "column " << i;
    EXPECT_EQ(254, (unsigned char)search[28 * 66 + 33]);
    EXPECT_EQ(127, (unsigned char)search[28 * 66 + 34]);
    // Search lengths are 0, 1 or 2 pixels, stored as 0, 127 and 254.
    EXPECT_EQ(2018, std::count(search.begin(), search.end(), char(0)));
    EXPECT_EQ(140, std::count(search.begin(), search.end(), char(127)));
    EXPECT_EQ(20, std::count(search.begin(), search.end(), char(254)));
}
