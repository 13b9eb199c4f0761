#pragma once

#include "present/OverlayFont.h"

#include <memory>
#include <string>
#include <vector>

// A table of text on a translucent panel over the picture, in the message
// font: the statistics and the key list. The cells of a row line up in
// columns; rows that do not fit the picture's height go on in further groups
// of columns to the right, and the text shrinks until the whole table fits.
// The panel is drawn into a texture of its own when its rows or the picture's
// size change; each frame then costs one blended quad. Main thread, inside
// the GL context that draws it.
class GLRenderTexture;

class OverlayPanel {
public:
    OverlayPanel();
    ~OverlayPanel();

    typedef std::vector<std::vector<std::string>> Rows;
    enum Placement { BOTTOM_LEFT, CENTRE };

    // How a table is laid out in a picture. Units are overlay units of the
    // reference size (referenceWidth x referenceHeight, see MessageOverlay):
    // one unit is scale / 2 pixels.
    struct Layout {
        float scale = 1.0f;
        int referenceWidth = 0, referenceHeight = 0;
        int rowsPerGroup = 0, groups = 0;
        std::vector<float> cellWidths;  // per column, the widest cell
        float width = 0.0f, height = 0.0f;  // the panel, margins included
    };
    // textPixels is the wanted height of a line's glyphs; measureText gives a
    // text's width in units.
    template <typename MeasureText>
    static Layout layout(const Rows& rows, int width, int height, float textPixels, MeasureText measureText);

    // The height of a line's glyphs over a picture of that height: a
    // forty-fifth of it, at least legible, and no taller than over a 720-line
    // picture (16 pixels). Every pixel of the panel is blended over each
    // frame, and a software renderer pays for each: a fortieth of a 1080p
    // picture made the statistics cost 0.9 ms a frame for no more to read.
    static float textPixelsFor(int height);
    // Into the current viewport of width x height pixels.
    void draw(const Rows& rows, Placement placement, int width, int height, float textPixels);
    // Before the GL context goes away.
    void release();

    static constexpr float LINE = 50.0f;      // units from one baseline to the next
    static constexpr float ASCENT = 36.0f;    // units from a line's top to its baseline
    static constexpr float MARGIN = 20.0f;    // inside the panel, and between panel and picture edge
    static constexpr float CELL_GAP = 36.0f;  // between the cells of a row
    static constexpr float GROUP_GAP = 70.0f; // between groups of columns
    static constexpr float SMALLEST_SCALE = 0.3f;
    static constexpr float TEXT_PIXELS_LEAST = 11.0f;
    static constexpr float TEXT_PIXELS_MOST = 16.0f;

private:
    OverlayPanel(const OverlayPanel&) = delete;
    OverlayPanel& operator=(const OverlayPanel&) = delete;

    // The background and the text into the panel's texture.
    void renderPanel(const Rows& rows, const Layout& layout, int panelWidth, int panelHeight);

    OverlayFont font;
    std::unique_ptr<GLRenderTexture> panel;
    Rows renderedRows;  // what the texture shows, for a picture of renderedWidth x renderedHeight
    int renderedWidth = 0, renderedHeight = 0;
    float renderedTextPixels = 0.0f;
};

template <typename MeasureText>
OverlayPanel::Layout OverlayPanel::layout(const Rows& rows, int width, int height, float textPixels, MeasureText measureText)
{
    Layout result;
    size_t columns = 0;
    for (const auto& row : rows)
        columns = row.size() > columns ? row.size() : columns;
    result.cellWidths.assign(columns, 0.0f);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            float cell = measureText(row[i]);
            result.cellWidths[i] = cell > result.cellWidths[i] ? cell : result.cellWidths[i];
        }
    }
    float groupWidth = 0.0f;
    for (size_t i = 0; i < columns; ++i)
        groupWidth += result.cellWidths[i] + (i + 1 < columns ? CELL_GAP : 0.0f);

    // The glyphs are 44 units high; smaller until the table fits.
    for (float scale = textPixels / 22.0f;; scale *= 0.9f) {
        result.scale = scale;
        result.referenceWidth = (int)(width / scale + 0.5f);
        result.referenceHeight = (int)(height / scale + 0.5f);
        float available = 2.0f * result.referenceHeight - 4.0f * MARGIN;
        result.rowsPerGroup = available >= LINE ? (int)(available / LINE) : 1;
        int count = (int)rows.size();
        result.groups = count == 0 ? 0 : (count + result.rowsPerGroup - 1) / result.rowsPerGroup;
        int tallest = count < result.rowsPerGroup ? count : result.rowsPerGroup;
        result.width = result.groups * groupWidth + (result.groups > 1 ? (result.groups - 1) * GROUP_GAP : 0.0f) + 2.0f * MARGIN;
        result.height = tallest * LINE + 2.0f * MARGIN;
        bool fits = result.width <= 2.0f * result.referenceWidth - 2.0f * MARGIN &&
                    result.height <= 2.0f * result.referenceHeight - 2.0f * MARGIN;
        if (fits || scale * 0.9f < SMALLEST_SCALE)
            return result;
    }
}
