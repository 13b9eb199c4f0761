#include "gl/GLRenderTexture.h"

#include "gl/SaveTasks.h"

#include <vector>

bool GLRenderTexture::saveToFile(const char* fileName)
{
    if (freeSaveSlots() < 1)
        return false;
    bindAsTarget();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    std::vector<unsigned char> pixels((size_t)textureWidth * textureHeight * 3);
    // Rows without padding whatever the width; the buffer has no room for any.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, textureWidth, textureHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    bool started = startSaveTask(std::move(pixels), textureWidth, textureHeight, fileName);
    // Left unbound even when it was bound before the call.
    unbindAsTarget();
    return started;
}
