/*
 * Draws a table of rows as one textured quad. draw measures a layout with the font, sizes the
 * panel in whole pixels, and renders the panel texture again through renderPanel only when the
 * rows, viewport size or text size differ from the last render. renderPanel paints the background
 * and the text into the texture with premultiplied colour, which draw blends over the picture.
 */
#include "present/OverlayPanel.h"

#include "core/FileLocations.h"
#include "gl/GLRenderTexture.h"

#include <GL/glew.h>
#include <cmath>

OverlayPanel::OverlayPanel() {}

OverlayPanel::~OverlayPanel() {}

float OverlayPanel::textPixelsFor(int height)
{
    // A forty-fifth of the height, clamped: 1080 lines give 24, cut to 16; 600 give 13.3; 480 give
    // 10.7, raised to 11.
    float pixels = height / 45.0f;
    return pixels < TEXT_PIXELS_LEAST ? TEXT_PIXELS_LEAST : pixels > TEXT_PIXELS_MOST ? TEXT_PIXELS_MOST : pixels;
}

void OverlayPanel::release()
{
    font.release();
    panel.reset();
    renderedRows.clear();
}

void OverlayPanel::draw(const Rows& rows, Placement placement, int width, int height, float textPixels)
{
    if (rows.empty() || width <= 0 || height <= 0)
        return;
    if (!font.isLoaded()) {
        // A missing font was reported at start-up; the panel then stays away.
        std::string path = findDataFile("font.ttf");
        font.load(path.empty() ? "font.ttf" : path.c_str());
    }
    if (!font.isUsable())
        return;
    Layout layout = OverlayPanel::layout(rows, width, height, textPixels,
                                         [this](const std::string& text) { return font.lineWidth(text); });
    // Whole pixels, so the texture is drawn texel for pixel.
    float pixelsPerUnit = layout.scale / 2.0f;
    // For textPixels 16 the scale is 16 / 22 = 0.727, so a layout 600 units wide becomes
    // ceil(218.2) = 219 pixels.
    int panelWidth = (int)std::ceil(layout.width * pixelsPerUnit);
    int panelHeight = (int)std::ceil(layout.height * pixelsPerUnit);
    int margin = (int)(MARGIN * pixelsPerUnit);
    int left = margin, bottom = margin;  // from the viewport's bottom left
    // BOTTOM_LEFT keeps the margin; CENTRE splits the spare pixels evenly with integer division.
    if (placement == CENTRE) {
        left = (width - panelWidth) / 2;
        bottom = (height - panelHeight) / 2;
    }
    if (!panel || rows != renderedRows || width != renderedWidth || height != renderedHeight ||
        textPixels != renderedTextPixels) {
        renderPanel(rows, layout, panelWidth, panelHeight);
        renderedRows = rows;
        renderedWidth = width;
        renderedHeight = height;
        renderedTextPixels = textPixels;
    }

    // Premultiplied by the rendering: the text's edges and the background
    // cover the picture by their alpha.
    float x0 = 2.0f * left / width - 1.0f, x1 = 2.0f * (left + panelWidth) / width - 1.0f;
    float y0 = 2.0f * bottom / height - 1.0f, y1 = 2.0f * (bottom + panelHeight) / height - 1.0f;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, panel->texture());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f); glVertex2f(x0, y0);
    glTexCoord2f(1.0f, 0.0f); glVertex2f(x1, y0);
    glTexCoord2f(1.0f, 1.0f); glVertex2f(x1, y1);
    glTexCoord2f(0.0f, 1.0f); glVertex2f(x0, y1);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

void OverlayPanel::renderPanel(const Rows& rows, const Layout& layout, int panelWidth, int panelHeight)
{
    // A new texture is made only when the pixel size changes, with nearest filtering since it is
    // drawn texel for pixel.
    if (!panel || panel->width() != panelWidth || panel->height() != panelHeight) {
        panel.reset(new GLRenderTexture(panelWidth, panelHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
        panel->setFilter(GL_NEAREST);
    }
    // The panel's own overlay units: the same size as the picture's.
    int referenceWidth = (int)std::lround(panelWidth / layout.scale);
    int referenceHeight = (int)std::lround(panelHeight / layout.scale);
    panel->bindAsTargetAndClear();

    // Colour blended, alpha added up: the texture holds premultiplied colour.
    glEnable(GL_BLEND);
    // Alpha is accumulated with GL_ONE, so it holds the coverage that draw later blends by.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Black at 0.78, untextured: white text stays legible over white picture.
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 0.78f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);

    float groupWidth = 0.0f;
    // Each column's width plus a gap after it; the group stride below takes the trailing gap off
    // again, matching the layout's group width.
    for (size_t i = 0; i < layout.cellWidths.size(); ++i)
        groupWidth += layout.cellWidths[i] + CELL_GAP;
    for (size_t index = 0; index < rows.size(); ++index) {
        int group = (int)index / layout.rowsPerGroup;
        int line = (int)index % layout.rowsPerGroup;
        float pen = MARGIN + group * (groupWidth - CELL_GAP + GROUP_GAP);
        float baseline = MARGIN + line * LINE + ASCENT;
        const std::vector<std::string>& row = rows[index];
        for (size_t cell = 0; cell < row.size(); ++cell) {
            font.drawLine(row[cell], pen, baseline, referenceWidth, referenceHeight);
            pen += layout.cellWidths[cell] + CELL_GAP;
        }
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    panel->unbindAsTarget();
}
