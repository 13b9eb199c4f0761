/*
 * Loads a TrueType file once, checks its table directory, bakes the printable ASCII glyphs into a
 * single-channel texture with stb_truetype, and keeps each glyph's bitmap rectangle, offset and
 * advance. lineWidth and drawLine then walk a string byte by byte through that table. drawLine
 * emits one textured quad per glyph in immediate mode, so the caller sets blending and the current
 * colour. release deletes the texture and clears the loaded flag, which callers check before
 * calling load again.
 */
#include "present/OverlayFont.h"

#include "core/Assert.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The implementation is compiled here, private to this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#if __has_include(<stb/stb_truetype.h>)
#include <stb/stb_truetype.h>
#else
#include <stb_truetype.h>
#endif
#pragma GCC diagnostic pop

OverlayFont::~OverlayFont()
{
    release();
}

void OverlayFont::release()
{
    if (texture)
        glDeleteTextures(1, &texture);
    texture = 0;
    loaded = false;
}

// Reads four bytes as one unsigned number, most significant first, as TrueType stores its
// integers.
static uint32_t bigEndian32(const unsigned char* bytes)
{
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

// The font reader trusts the file's table directory: a table said to lie
// beyond the file's end is read from there. Empty when the directory is sound.
static std::string tableDirectoryFault(const unsigned char* font, size_t length)
{
    // Twelve bytes of header come before the table directory, the table count is in bytes 4 and 5,
    // and each table record after it is 16 bytes, so 3 tables need 12 + 48 = 60 bytes.
    if (length < 12)
        return "too short for a TrueType font";
    uint32_t version = bigEndian32(font);
    if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */)
        return "not a TrueType font";
    size_t tableCount = (size_t)font[4] << 8 | font[5];
    if (12 + 16 * tableCount > length)
        return "its table directory runs past the end of the file";
    for (size_t i = 0; i < tableCount; ++i) {
        const unsigned char* record = font + 12 + 16 * i;
        // Offset and length are widened to 64 bits, so their sum cannot wrap around below the file
        // length.
        uint64_t offset = bigEndian32(record + 8), tableLength = bigEndian32(record + 12);
        if (offset + tableLength > length)
            return "table " + std::string((const char*)record, 4) + " lies past the end of the file";
    }
    return "";
}

void OverlayFont::load(const char* fileName)
{
    // This is set before any check, so a load that fails is not tried again until release clears
    // it.
    loaded = true;

    // The buffer is one byte more than the limit: a file longer than the limit fills the whole
    // buffer, which the length check below detects.
    std::vector<unsigned char> fontBytes((size_t)FILE_BUFFER_SIZE + 1);
    std::FILE* file = std::fopen(fileName, "rb");
    if (!file) {
        writeWarning(std::string("Could not open font file \"") + fileName + "\", on-screen messages are not shown.");
        return;
    }
    size_t length = std::fread(fontBytes.data(), 1, fontBytes.size(), file);
    std::fclose(file);
    // The tables of a cut font would point past the bytes read.
    if (length > (size_t)FILE_BUFFER_SIZE) {
        writeWarning(std::string("Font file \"") + fileName + "\" is longer than 1048576 bytes, on-screen messages are not shown.");
        return;
    }

    std::string fault = tableDirectoryFault(fontBytes.data(), length);
    if (!fault.empty()) {
        writeWarning(std::string("Font file \"") + fileName + "\" could not be baked, on-screen messages are not shown. (" +
                     fault + ")");
        return;
    }

    std::vector<unsigned char> bitmap((size_t)BITMAP_SIZE * BITMAP_SIZE);
    stbtt_bakedchar baked[CHAR_COUNT] = {};
    stbtt_fontinfo info;
    // The bake itself does not check the font; a result of 0 means not one glyph fitted.
    if (!stbtt_InitFont(&info, fontBytes.data(), 0)
        || stbtt_BakeFontBitmap(fontBytes.data(), 0, 44.0f, bitmap.data(), BITMAP_SIZE, BITMAP_SIZE,
                                FIRST_CHAR, CHAR_COUNT, baked) == 0) {
        writeWarning(std::string("Font file \"") + fileName + "\" could not be baked, on-screen messages are not shown.");
        return;
    }
    // Glyphs that did not fit keep empty records: no quad, no advance.
    for (int i = 0; i < CHAR_COUNT; ++i) {
        glyphs[i].x0 = baked[i].x0;
        glyphs[i].y0 = baked[i].y0;
        glyphs[i].x1 = baked[i].x1;
        glyphs[i].y1 = baked[i].y1;
        glyphs[i].xoff = baked[i].xoff;
        glyphs[i].yoff = baked[i].yoff;
        glyphs[i].xadvance = baked[i].xadvance;
    }

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // One-byte texels need row alignment 1 for the upload; it is put back to 4, OpenGL's default,
    // afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, BITMAP_SIZE, BITMAP_SIZE, 0, GL_ALPHA, GL_UNSIGNED_BYTE, bitmap.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The default minifying filter uses mipmaps, which this texture does not have, so without
    // linear filtering here the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

float OverlayFont::lineWidth(const std::string& text) const
{
    float width = 0.0f;
    for (unsigned char c : text) {
        // Compared as unsigned char, so bytes above 127 fall outside the range instead of indexing
        // below the table.
        if (c >= FIRST_CHAR && c < FIRST_CHAR + CHAR_COUNT)
            width += glyphs[c - FIRST_CHAR].xadvance;
    }
    return width;
}

void OverlayFont::drawLine(const std::string& text, float penU, float baseline, int width, int height) const
{
    // A font whose load failed has no texture and draws nothing.
    if (!texture)
        return;
    const float uScale = 1.0f / (float)width, vScale = 1.0f / (float)height;
    const float texelScale = 1.0f / (float)BITMAP_SIZE;
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    for (unsigned char c : text) {
        if (c < FIRST_CHAR || c >= FIRST_CHAR + CHAR_COUNT)
            continue;
        const Glyph& glyph = glyphs[c - FIRST_CHAR];
        // Whole overlay units for the corners, as the baked bitmap was made.
        float left = std::floor(penU + glyph.xoff + 0.5f);
        float top = std::floor(baseline + glyph.yoff + 0.5f);
        float right = left + (float)(glyph.x1 - glyph.x0);
        float bottom = top + (float)(glyph.y1 - glyph.y0);
        // These are the texture coordinates of the glyph's rectangle in the bitmap, whose row y0
        // is the glyph's top and so goes to the quad's top corners.
        float s0 = glyph.x0 * texelScale, t0 = glyph.y0 * texelScale;
        float s1 = glyph.x1 * texelScale, t1 = glyph.y1 * texelScale;
        glTexCoord2f(s0, t1); glVertex2f(left * uScale - 1.0f, 1.0f - bottom * vScale);
        glTexCoord2f(s1, t1); glVertex2f(right * uScale - 1.0f, 1.0f - bottom * vScale);
        glTexCoord2f(s1, t0); glVertex2f(right * uScale - 1.0f, 1.0f - top * vScale);
        glTexCoord2f(s0, t0); glVertex2f(left * uScale - 1.0f, 1.0f - top * vScale);
        penU += glyph.xadvance;
    }
    glEnd();
}
