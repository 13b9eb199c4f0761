#pragma once

#include <string>

class GLFragmentProgram;
class GLRenderTexture;

// Names of the scaling modes, indexed by ScalingManager::mode.
extern const char* const scalingModeNames[4];

// Draws the finished frame into the bound framebuffer over the current
// viewport (the window's output rectangle), scaled by one of four methods:
//   0 bilinear, 1 nearest neighbour   - fixed-function copies
//   2 fixed Lanczos                   - one pass, weights from the Lanczos table
//   3 adaptive Lanczos                - smoothness pass at frame size, then a
//                                       Lanczos pass that holds its result within
//                                       the nearest texels' range where the
//                                       picture is not smooth (no ringing)
// The Lanczos table (64 phases x 8 taps) is computed once on the GPU at
// construction. The Lanczos shaders find the scale factor themselves from the
// screen-space derivatives of the texture coordinate.
class ScalingManager {
public:
    ScalingManager(int frameWidth, int frameHeight, const std::string& prelude);
    ~ScalingManager();

    // The methods by the numbers the key files give them (setScaling(2) is fixed Lanczos).
    enum Mode { BILINEAR = 0, NEAREST_NEIGHBOUR = 1, FIXED_LANCZOS = 2, ADAPTIVE_LANCZOS = 3, MODE_COUNT = 4 };
    // One of Mode; read and written directly by the actions.
    int mode;

    // source: a frame-sized texture with linear filtering.
    void apply(GLRenderTexture& source);

    // For inspection (tests, captures).
    const GLRenderTexture& lanczosTable() const { return *lanczosLut; }
    const GLRenderTexture& smoothnessImage() const { return *smoothness; }

private:
    ScalingManager(const ScalingManager&) = delete;
    ScalingManager& operator=(const ScalingManager&) = delete;

    GLFragmentProgram* lanczosStaticProgram;
    GLFragmentProgram* lanczosAdaptiveProgram;
    GLFragmentProgram* smoothnessProgram;
    GLFragmentProgram* lutProgram;
    GLRenderTexture* smoothness;
    GLRenderTexture* lanczosLut;
};
