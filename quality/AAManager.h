#pragma once

#include "core/ShowMessage.h"
#include "gl/GLFragmentProgram.h"
#include "gl/GLMultiRenderTexture.h"
#include "gl/GLRenderTexture.h"

#include <memory>
#include <string>

// The five anti-aliasing modes' names, indexed by AAManager::mode.
extern const char* const aaModeNames[5];

// Anti-aliases each converted frame: none, FXAA, predicate AA (spatial and
// temporal) or SMAA 1x. Every program, texture and table of all five modes is
// made here at start-up, so the mode can change at any frame.
class AAManager {
public:
    // Adjustments confirm themselves through showMessage.
    AAManager(int frameWidth, int frameHeight, const std::string& prelude, ShowMessage showMessage);

    // The modes by the numbers the key files give them (setAA(2) is PXAA).
    enum Mode { NONE = 0, FXAA = 1, PXAA = 2, TPXAA = 3, SMAA = 4, MODE_COUNT = 5 };
    // One of Mode; callers store only NONE to SMAA.
    int mode;

    // Reads source and writes all of target; both frame-sized.
    void apply(GLRenderTexture& source, GLRenderTexture& target);

    // The window's framebuffer size, which the predicate fill draws into
    // (see fillPredicate); the frame's size until told otherwise.
    void setWindowSize(int width, int height);

    // Moves the predicate range, sends it to the init program and shows it.
    void adjustPredicateRange(float deltaFacN, float deltaFac);

    // Which history texture the next temporal frame writes.
    int historyIndex() const { return history; }
    float predicateFac() const { return fac; }
    float predicateFacN() const { return facN; }

    // Working textures, for tests and the quality tools.
    GLRenderTexture& predicateTexture() { return *predicate; }
    GLRenderTexture& historyTexture(int i) { return i == 0 ? *history0 : *history1; }
    GLRenderTexture& smaaEdgeTexture() { return *smaaEdges; }
    GLRenderTexture& smaaWeightTexture() { return *smaaWeights; }
    GLMultiRenderTexture& predicateDataTexture() { return *predicateData; }

private:
    AAManager(const AAManager&) = delete;
    AAManager& operator=(const AAManager&) = delete;

    ShowMessage showMessage;

    void applyFXAA(GLRenderTexture& source, GLRenderTexture& target);
    void applySMAA(GLRenderTexture& source, GLRenderTexture& target);
    void fillPredicate(GLRenderTexture& source);
    void applyPXAA(GLRenderTexture& source, GLRenderTexture& target);
    void applyTPXAA(GLRenderTexture& source, GLRenderTexture& target);

    int frameWidth, frameHeight;
    int windowWidth, windowHeight;
    float fac, facN;
    int history;

    // Made by the constructor in the order below, each program's samplers set
    // right after it is built; the tables only after their files were read.
    std::unique_ptr<GLFragmentProgram> fxaaProgram;
    std::unique_ptr<GLFragmentProgram> initPredicateProgram;
    std::unique_ptr<GLFragmentProgram> fillPredicateProgram;
    std::unique_ptr<GLFragmentProgram> applyPredicateProgram;
    std::unique_ptr<GLFragmentProgram> extendPredicateProgram;
    std::unique_ptr<GLFragmentProgram> applyPredicateTempProgram;
    std::unique_ptr<GLFragmentProgram> smaaEdgeProgram;
    std::unique_ptr<GLFragmentProgram> smaaWeightProgram;
    std::unique_ptr<GLFragmentProgram> smaaBlendProgram;

    std::unique_ptr<GLMultiRenderTexture> predicateData;  // M0 horizontal, M1 vertical
    std::unique_ptr<GLRenderTexture> predicate;           // P
    std::unique_ptr<GLRenderTexture> history0, history1;  // H0, H1
    std::unique_ptr<GLRenderTexture> smaaEdges;
    std::unique_ptr<GLRenderTexture> smaaWeights;
    std::unique_ptr<GLRenderTexture> smaaArea;
    std::unique_ptr<GLRenderTexture> smaaSearch;
};
