#pragma once

#include "input/ActionHandlers.h"

class AudioRenderer;
class GLPresenter;

// The actions carried out on the presenter's window state, its image-quality
// managers and the audio renderer. Every action ends with a message on screen,
// its own or that of the operation it calls. Main thread only.
class PresenterActions : public ActionHandlers {
public:
    // Without an audio renderer (null) the sound actions say that sound is
    // not available.
    PresenterActions(GLPresenter& presenter, AudioRenderer* audio) : presenter(presenter), audio(audio) {}

    // Shuts the presenter down and ends the process with status 0; never returns.
    void exit() override;
    void toggleFullscreen() override;
    void toggleVSync() override;
    void toggleRGBRange() override;
    void captureScreenshot() override;
    void setDisplayHz() override;
    // A 16:9 window of that height; leaves full screen first.
    void resizeTo(int height) override;
    // 16:9 <-> 4:3, the window keeping its size.
    void switchAspect() override;
    void toggleLocalContrast() override;
    void adjustLocalContrast(float delta) override;
    void toggleGammaCorrection() override;
    void adjustGamma(float delta) override;
    void changeScaling() override;
    void setScaling(int mode) override;
    void changeAA() override;
    void setAA(int mode) override;
    void adjustPredicate(float first, float second) override;
    // Off when on (whatever the factor); else on at that scale of the frame.
    void toggleOneToNScaling(float factor) override;
    void toggleSound() override;
    void toggleExpandStereo() override;
    void toggleDTSDecoding() override;
    void toggleDDDecoding() override;
    void adjustVolume(float delta) override;
    void boostAudioLevels(int step) override;
    void testAA() override;
    void toggleStatistics() override;
    void toggleKeyList() override;
    void showKeyListBriefly() override;
    std::string currentValue(const std::string& action) override;

    static constexpr double KEY_LIST_BRIEF_SECONDS = 5.0;

    // The largest window side resizeTo asks for: beyond any display, and the
    // GL viewport limit of common drivers.
    static const int MAX_WINDOW_SIDE = 16384;

private:
    // The audio renderer, or a message that there is none.
    AudioRenderer* soundOrSay();

    GLPresenter& presenter;
    AudioRenderer* audio;
};
