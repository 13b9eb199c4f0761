#pragma once

#include "core/ShowMessage.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLRenderTexture.h"

#include <memory>
#include <string>

// The image-processing filters run on each frame after anti-aliasing and
// before scaling: local contrast enhancement and gamma correction. Either,
// both or neither may be on. Main thread only.
class IPManager {
public:
    // Filter bits of the filter set.
    static const int LOCAL_CONTRAST = 2;
    static const int GAMMA_CORRECTION = 4;
    // Pyramid levels: 1/2, 1/4, 1/8, 1/16 and 1/32 of the frame.
    static const int LEVELS = 5;

    // Adjustments confirm themselves through showMessage.
    IPManager(int frameWidth, int frameHeight, const std::string& prelude, ShowMessage showMessage);

    // Writes all of target from source; both are frame-sized and distinct.
    void apply(GLRenderTexture& source, GLRenderTexture& target);

    // Each of these shows a message with the new state.
    void toggleFilter(int bit);
    void adjustLocalContrast(float delta);
    void adjustGamma(float delta);

    // "None", or the active filters' names separated by ", ".
    std::string activeFilterList() const;

    int filterSet() const { return filters; }
    float contrastIncrease() const { return contrastStrength; }
    float gamma() const { return gammaValue; }
    const GLRenderTexture& pyramidLevel(int i) const { return *pyramid[i]; }

private:
    IPManager(const IPManager&) = delete;
    IPManager& operator=(const IPManager&) = delete;

    ShowMessage showMessage;

    int filters;
    float contrastStrength;
    float gammaValue;

    GLFragmentProgram gatherProgram;
    GLFragmentProgram contrastProgram;
    GLFragmentProgram gammaProgram;

    std::unique_ptr<GLRenderTexture> pyramid[LEVELS];
    // Holds the contrast-enhanced frame when gamma follows, so the gamma pass
    // never samples the texture it renders into.
    GLRenderTexture contrastFrame;
};
