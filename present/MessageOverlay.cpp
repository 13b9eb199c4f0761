#include "present/MessageOverlay.h"

#include "core/FileLocations.h"

#include <GL/glew.h>

void MessageOverlay::addMessage(const std::string& text)
{
    Message message;
    message.text = text;
    messageList.push_back(message);
}

void MessageOverlay::setReferenceSize(int width, int height)
{
    referenceWidth = width;
    referenceHeight = height;
}

void MessageOverlay::drawFrame()
{
    // A zero-sized output rectangle shows nothing, but the animation goes on.
    bool visible = referenceWidth > 0 && referenceHeight > 0;
    if (visible && band > 0.0f)
        drawBand();
    advance([this, visible](const std::string& text, float baseline) {
        if (visible)
            drawText(text, baseline);
    });
}

// Untextured, so the band is black at 0.4 whatever texture is bound.
void MessageOverlay::drawBand() const
{
    float right = 1.0f;  // u = 2W
    float bottom = 1.0f - band / (float)referenceHeight;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 0.4f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, 1.0f);
    glVertex2f(right, 1.0f);
    glVertex2f(right, bottom);
    glVertex2f(-1.0f, bottom);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void MessageOverlay::drawText(const std::string& text, float baseline)
{
    if (!font.isLoaded()) {
        // A missing font was reported at start-up; the messages then animate unseen.
        std::string path = findDataFile("font.ttf");
        font.load(path.empty() ? "font.ttf" : path.c_str());
        // For the whole run; the band uses it too.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_BLEND);
    font.drawLine(text, PEN_START, baseline, referenceWidth, referenceHeight);
    glDisable(GL_BLEND);
}
