/*
 * Stands in for the real handlers in dispatcher tests. Every override appends one string to calls
 * and does nothing else, so a test can compare calls with the exact list it expects.
 */
#pragma once

#include "core/FormatString.h"
#include "input/ActionHandlers.h"

#include <string>
#include <vector>

// Handlers that only write down each call with its arguments, as in
// "adjustPredicate(0.1,-0.05)".
class RecordingHandlers : public ActionHandlers {
public:
    // Calls are kept in order. Integers are printed with %d and floats with %g, so 0.1f shows as
    // 0.1 and 2.0f as 2, matching the action texts the tests send.
    std::vector<std::string> calls;

    void exit() override { calls.push_back("exit"); }
    void toggleFullscreen() override { calls.push_back("toggleFullscreen"); }
    void toggleVSync() override { calls.push_back("toggleVSync"); }
    void toggleRGBRange() override { calls.push_back("toggleRGBRange"); }
    void captureScreenshot() override { calls.push_back("captureScreenshot"); }
    void setDisplayHz() override { calls.push_back("setDisplayHz"); }
    void resizeTo(int height) override { calls.push_back(formatString("resizeTo(%d)", height)); }
    void switchAspect() override { calls.push_back("switchAspect"); }
    void toggleLocalContrast() override { calls.push_back("toggleLocalContrast"); }
    void adjustLocalContrast(float delta) override { calls.push_back(formatString("adjustLocalContrast(%g)", delta)); }
    void toggleGammaCorrection() override { calls.push_back("toggleGammaCorrection"); }
    void adjustGamma(float delta) override { calls.push_back(formatString("adjustGamma(%g)", delta)); }
    void changeScaling() override { calls.push_back("changeScaling"); }
    void setScaling(int mode) override { calls.push_back(formatString("setScaling(%d)", mode)); }
    void changeAA() override { calls.push_back("changeAA"); }
    void setAA(int mode) override { calls.push_back(formatString("setAA(%d)", mode)); }
    // Both floats go into one entry, separated by a comma with no space, as in
    // adjustPredicate(0.05,-0.05).
    void adjustPredicate(float first, float second) override { calls.push_back(formatString("adjustPredicate(%g,%g)", first, second)); }
    void toggleOneToNScaling(float factor) override { calls.push_back(formatString("toggleOneToNScaling(%g)", factor)); }
    void toggleSound() override { calls.push_back("toggleSound"); }
    void toggleExpandStereo() override { calls.push_back("toggleExpandStereo"); }
    void toggleDTSDecoding() override { calls.push_back("toggleDTSDecoding"); }
    void toggleDDDecoding() override { calls.push_back("toggleDDDecoding"); }
    void adjustVolume(float delta) override { calls.push_back(formatString("adjustVolume(%g)", delta)); }
    void boostAudioLevels(int step) override { calls.push_back(formatString("boostAudioLevels(%d)", step)); }
    void testAA() override { calls.push_back("testAA"); }
    void toggleStatistics() override { calls.push_back("toggleStatistics"); }
    void toggleKeyList() override { calls.push_back("toggleKeyList"); }
    // The handler exists here, yet the dispatcher test expects the text showKeyListBriefly to be
    // an unknown action. Having a handler therefore does not make a text dispatchable.
    void showKeyListBriefly() override { calls.push_back("showKeyListBriefly"); }
    // Returns a fixed text built from the action name, so a caller can tell which action was asked
    // for.
    std::string currentValue(const std::string& action) override { return "value of " + action; }
};
