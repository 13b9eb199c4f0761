#pragma once

#include <string>

// The operations the actions of keys.ini and startup.ini run, one per action.
// KeyBindings reads an action text and its arguments and calls the matching
// operation here; PresenterActions carries them out on the presenter, the
// image-quality managers and the audio renderer.
class ActionHandlers {
public:
    virtual ~ActionHandlers() {}

    virtual void exit() = 0;
    virtual void toggleFullscreen() = 0;
    virtual void toggleVSync() = 0;
    virtual void toggleRGBRange() = 0;
    virtual void captureScreenshot() = 0;
    virtual void setDisplayHz() = 0;
    virtual void resizeTo(int height) = 0;
    virtual void switchAspect() = 0;
    virtual void toggleLocalContrast() = 0;
    virtual void adjustLocalContrast(float delta) = 0;
    virtual void toggleGammaCorrection() = 0;
    virtual void adjustGamma(float delta) = 0;
    virtual void changeScaling() = 0;
    virtual void setScaling(int mode) = 0;
    virtual void changeAA() = 0;
    virtual void setAA(int mode) = 0;
    virtual void adjustPredicate(float first, float second) = 0;
    virtual void toggleOneToNScaling(float factor) = 0;
    virtual void toggleSound() = 0;
    virtual void toggleExpandStereo() = 0;
    virtual void toggleDTSDecoding() = 0;
    virtual void toggleDDDecoding() = 0;
    virtual void adjustVolume(float delta) = 0;
    virtual void boostAudioLevels(int step) = 0;
    virtual void testAA() = 0;
    virtual void toggleStatistics() = 0;
    virtual void toggleKeyList() = 0;

    // Not actions of the files: the key list for a few seconds (an unbound
    // key pressed twice), and what an action text's setting is now ("on",
    // "SMAA", "75 %"; empty for an action without a setting).
    virtual void showKeyListBriefly() = 0;
    virtual std::string currentValue(const std::string& action) = 0;
};
