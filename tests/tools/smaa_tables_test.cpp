#include "support/GLTestContext.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

// The generated tables against the published reference bytes, which are kept
// outside the repository beside it.
TEST(SmaaTables, GeneratedTablesEqualTheReference)
{
    const std::string referenceDirectory = std::string(VEXA_SOURCE_DIR) + "/../shared/smaa";
    struct Table {
        const char* name;
        size_t size;
    };
    const Table tables[] = { { "smaa_area.raw", 179200 }, { "smaa_search.raw", 2178 } };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        std::string generated = readWholeFile(distFile(std::string("textures/") + table.name));
        ASSERT_EQ(table.size, generated.size());
        std::string referencePath = referenceDirectory + "/" + table.name;
        if (!fileExists(referencePath))
            GTEST_SKIP() << "reference table " << referencePath << " is not available; only the size was checked";
        std::string reference = readWholeFile(referencePath);
        ASSERT_EQ(table.size, reference.size());
        size_t differing = 0, first = std::string::npos;
        for (size_t i = 0; i < table.size; ++i) {
            if (generated[i] != reference[i]) {
                if (first == std::string::npos)
                    first = i;
                ++differing;
            }
        }
        EXPECT_EQ(0u, differing) << "first difference at byte " << first;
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
}
