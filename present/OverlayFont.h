#pragma once

#include <GL/glew.h>
#include <string>

// The TrueType font of the on-screen messages, baked once into a 512 x 512
// coverage texture at a pixel height of 44 for the characters 32 to 127.
class OverlayFont {
public:
    OverlayFont() {}
    ~OverlayFont();

    // Reads and bakes the font file and makes its texture. A file that is
    // missing, longer than the font buffer or not a usable font gives one
    // warning line; the font then stays empty and draws nothing.
    void load(const char* fileName);
    // Frees the texture; the next use loads the font again (a new GL context).
    void release();
    bool isLoaded() const { return loaded; }
    bool isUsable() const { return texture != 0; }

    // One line from pen position (penU, baseline) in overlay units: each unit
    // maps to normalised device coordinates as x = u / width - 1,
    // y = 1 - v / height. Bytes outside 32 to 127 are skipped. Draws with the
    // font texture bound on the active unit and blending as the caller set it.
    void drawLine(const std::string& text, float penU, float baseline, int width, int height) const;
    // How far drawLine moves the pen over the text, in overlay units.
    float lineWidth(const std::string& text) const;

    static const int BITMAP_SIZE = 512;
    static const int FIRST_CHAR = 32;
    static const int CHAR_COUNT = 96;
    static const int FILE_BUFFER_SIZE = 1048576;

private:
    OverlayFont(const OverlayFont&) = delete;
    OverlayFont& operator=(const OverlayFont&) = delete;

    struct Glyph {
        unsigned short x0, y0, x1, y1;  // rectangle in the bitmap
        float xoff, yoff, xadvance;     // offset from the pen, advance
    };

    Glyph glyphs[CHAR_COUNT] = {};
    GLuint texture = 0;
    bool loaded = false;
};
