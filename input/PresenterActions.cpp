/*
 * Runs each key-binding action on the presenter, its window, the frame path's optional quality
 * managers and the optional audio renderer, and reports each action's current setting for the key
 * list. An action that needs a manager or the renderer first checks that it is there; if not, it
 * shows a not-available message and does nothing. Numeric arguments are checked before use: floats
 * must be finite, modes must lie below the manager's mode count, and sizes must give a positive
 * window or viewport. currentValue looks the action's name up in two tables of value readers,
 * presenter settings first and sound settings second.
 */
#include "input/PresenterActions.h"

#include "input/KeyBindings.h"

#include "audio/AudioRenderer.h"
#include "core/EndRequest.h"
#include "core/FormatString.h"
#include "present/GLPresenter.h"
#include "present/MessageOverlay.h"
#include "present/ResHandling.h"
#include "quality/AAManager.h"
#include "quality/IPManager.h"
#include "quality/ScalingManager.h"

#include <climits>
#include <cmath>

// A real argument that is not a number would stay in its setting for good
// (every later sum is NaN too), and so would an infinite one in the settings
// without limits; both are refused.
static bool isUsableNumber(MessageOverlay& messages, float value, const char* action)
{
    if (std::isfinite(value))
        return true;
    // The message shows the refused value as %g prints it, for example "Invalid argument inf for
    // adjustGamma ignored".
    messages.addMessage(formatString("Invalid argument %g for %s ignored", value, action));
    return false;
}

// Each call with no renderer adds one message, so a sound action calls this once and then tests
// the returned pointer.
AudioRenderer* PresenterActions::soundOrSay()
{
    if (!audio)
        presenter.messages().addMessage("Sound is not available");
    return audio;
}

// Ends the run the one way: the loop returns and main tears down.
void PresenterActions::exit()
{
    requestEnd(0);
}

void PresenterActions::toggleFullscreen()
{
    presenter.toggleFullscreen();
}

void PresenterActions::toggleVSync()
{
    VideoWindow& window = presenter.window();
    // The message reads the state back after setting it, so it reports what the window now has,
    // not only what was asked for.
    window.setVSync(!window.vsync());
    presenter.messages().addMessage(window.vsync() ? "Enabled VSYNC" : "Disabled VSYNC");
}

void PresenterActions::toggleRGBRange()
{
    presenter.toggleRGBRange();
}

void PresenterActions::captureScreenshot()
{
    presenter.captureScreenshot();
}

void PresenterActions::setDisplayHz()
{
    // The refresh rate set is the presenter's own rate, and the message shows that same value, for
    // example "Set 60Hz mode".
    setRefreshRate(presenter.rate());
    presenter.messages().addMessage(formatString("Set %dHz mode", presenter.rate()));
}

void PresenterActions::resizeTo(int height)
{
    // A size the window system cannot take would end the process from inside
    // Xlib, and 16 * height must not overflow.
    if (height < 1 || height > MAX_WINDOW_SIDE * 9 / 16) {
        // The upper bound is 16384 * 9 / 16 = 9216, so the widest window this asks for is 16 *
        // 9216 / 9 = 16384, which is MAX_WINDOW_SIDE.
        presenter.messages().addMessage(formatString("Invalid window height %d requested", height));
        return;
    }
    // Full screen is left before the resize; otherwise the new size would be asked of a
    // full-screen window.
    if (presenter.window().isFullscreen())
        presenter.toggleFullscreen();
    // Integer division rounds down: 720 gives 1280, and 721 gives 11536 / 9 = 1281.
    int width = 16 * height / 9;
    presenter.window().resize(width, height);
    presenter.messages().addMessage(formatString("Resized to %dx%d", width, height));
}

void PresenterActions::switchAspect()
{
    // A ratio below this threshold, such as 4:3 (1.333), switches to 16:9. A 16:9 ratio (1.778)
    // lies above it and switches to 4:3. The same threshold decides the key list's "4:3" or "16:9"
    // value.
    if (presenter.aspectRatio() < 1.7677777777777777) {
        presenter.setAspectRatio(16.0 / 9.0);
        presenter.messages().addMessage("Set 16:9 aspect ratio");
    } else {
        presenter.setAspectRatio(4.0 / 3.0);
        presenter.messages().addMessage("Set 4:3 aspect ratio");
    }
    // A size change one pixel down and back runs the window's own size
    // handling with the new aspect. The size callback only comes with the next
    // event poll, so the way back uses the size taken here. A window too small
    // to shrink (a zero size would end the process inside Xlib) is laid out
    // directly.
    VideoWindow& window = presenter.window();
    int width = 0, height = 0;
    window.clientSize(width, height);
    // A side of 0 or 1 cannot drop by one pixel and stay at least 1.
    if (width < 2 || height < 2) {
        presenter.updateViewport(presenter.windowWidth(), presenter.windowHeight());
        return;
    }
    // The two resizes must come in this order and both use the size read above; the second
    // restores the original size.
    window.resize(width - 1, height - 1);
    window.resize(width, height);
}

void PresenterActions::toggleLocalContrast()
{
    // The same check repeats in each image-processing action, before its argument is looked at.
    if (!presenter.framePath().ipManager()) {
        presenter.messages().addMessage("Image processing is not available");
        return;
    }
    presenter.framePath().ipManager()->toggleFilter(IPManager::LOCAL_CONTRAST);
}

void PresenterActions::adjustLocalContrast(float delta)
{
    if (!presenter.framePath().ipManager()) {
        presenter.messages().addMessage("Image processing is not available");
        return;
    }
    // An unusable delta gets its own message, and the manager is left unchanged.
    if (isUsableNumber(presenter.messages(), delta, "adjustLocalContrast"))
        presenter.framePath().ipManager()->adjustLocalContrast(delta);
}

void PresenterActions::toggleGammaCorrection()
{
    if (!presenter.framePath().ipManager()) {
        presenter.messages().addMessage("Image processing is not available");
        return;
    }
    presenter.framePath().ipManager()->toggleFilter(IPManager::GAMMA_CORRECTION);
}

void PresenterActions::adjustGamma(float delta)
{
    if (!presenter.framePath().ipManager()) {
        presenter.messages().addMessage("Image processing is not available");
        return;
    }
    if (isUsableNumber(presenter.messages(), delta, "adjustGamma"))
        presenter.framePath().ipManager()->adjustGamma(delta);
}

void PresenterActions::changeScaling()
{
    ScalingManager* scaling = presenter.framePath().scalingManager();
    if (!scaling) {
        presenter.messages().addMessage("Scaling modes are not available");
        return;
    }
    // Steps to the next mode; past the last one it wraps to BILINEAR. The message names the mode
    // just set, read from scalingModeNames by that index.
    scaling->mode = scaling->mode + 1 >= ScalingManager::MODE_COUNT ? ScalingManager::BILINEAR : scaling->mode + 1;
    presenter.messages().addMessage(formatString("Scaling mode set to %s", scalingModeNames[scaling->mode]));
}

void PresenterActions::setScaling(int mode)
{
    ScalingManager* scaling = presenter.framePath().scalingManager();
    if (!scaling) {
        presenter.messages().addMessage("Scaling modes are not available");
        return;
    }
    // The range check keeps the later scalingModeNames[mode] lookup, here and in the key list,
    // inside the table.
    if (mode < 0 || mode >= ScalingManager::MODE_COUNT) {
        presenter.messages().addMessage(formatString("Invalid scaling mode %d requested", mode));
        return;
    }
    scaling->mode = mode;
    presenter.messages().addMessage(formatString("Scaling mode set to %s", scalingModeNames[mode]));
}

void PresenterActions::changeAA()
{
    AAManager* aa = presenter.framePath().aaManager();
    if (!aa) {
        presenter.messages().addMessage("Anti-aliasing is not available");
        return;
    }
    // Cycles the same way as changeScaling, wrapping past the last mode to NONE.
    aa->mode = aa->mode + 1 >= AAManager::MODE_COUNT ? AAManager::NONE : aa->mode + 1;
    presenter.messages().addMessage(formatString("AA mode set to %s", aaModeNames[aa->mode]));
}

void PresenterActions::setAA(int mode)
{
    AAManager* aa = presenter.framePath().aaManager();
    if (!aa) {
        presenter.messages().addMessage("Anti-aliasing is not available");
        return;
    }
    // Checked for the same reason as in setScaling: aaModeNames is indexed by the stored mode.
    if (mode < 0 || mode >= AAManager::MODE_COUNT) {
        presenter.messages().addMessage(formatString("Invalid AA mode %d requested", mode));
        return;
    }
    aa->mode = mode;
    presenter.messages().addMessage(formatString("AA mode set to %s", aaModeNames[mode]));
}

void PresenterActions::adjustPredicate(float first, float second)
{
    if (!presenter.framePath().aaManager()) {
        presenter.messages().addMessage("Anti-aliasing is not available");
        return;
    }
    // Because && stops early, a bad first value gives one message and the second is not checked.
    // Neither end of the range changes unless both values are finite.
    if (isUsableNumber(presenter.messages(), first, "adjustPredicate") && isUsableNumber(presenter.messages(), second, "adjustPredicate"))
        presenter.framePath().aaManager()->adjustPredicateRange(first, second);
}

void PresenterActions::toggleOneToNScaling(float factor)
{
    // Only a positive factor counts as on. Turning off stores -1, so the factor passed is ignored
    // on that path.
    if (presenter.oneToNFactor() > 0.0) {
        presenter.setOneToNFactor(-1.0);
        presenter.messages().addMessage("Disabled 1:N scaling");
    } else {
        // The scaled frame size becomes the viewport: it must be a positive int.
        double scaledWidth = presenter.framePath().width() * (double)factor;
        double scaledHeight = presenter.framePath().height() * (double)factor;
        // Written as a negation so that a NaN factor, whose comparisons are all false, is refused
        // too. For a 1920x1080 frame, 0.5 gives 960x540 and is accepted, while 0 or a negative
        // factor gives a side below 1 and is refused.
        if (!(scaledWidth >= 1.0 && scaledHeight >= 1.0 && scaledWidth <= INT_MAX && scaledHeight <= INT_MAX)) {
            presenter.messages().addMessage(formatString("Invalid 1:N scaling factor %g requested", factor));
            return;
        }
        presenter.setOneToNFactor(factor);
        presenter.messages().addMessage(formatString("Enabled 1:%2.1lf scaling", presenter.oneToNFactor()));
    }
    // The viewport is recomputed on both paths, so the new factor, or its absence, takes effect at
    // once.
    presenter.updateViewport(presenter.windowWidth(), presenter.windowHeight());
}

void PresenterActions::toggleSound()
{
    if (AudioRenderer* sound = soundOrSay())
        sound->toggleSound();
}

void PresenterActions::toggleExpandStereo()
{
    if (AudioRenderer* sound = soundOrSay())
        sound->toggleExpandStereo();
}

void PresenterActions::toggleDTSDecoding()
{
    if (AudioRenderer* sound = soundOrSay())
        sound->toggleDTSDecoding();
}

void PresenterActions::toggleDDDecoding()
{
    if (AudioRenderer* sound = soundOrSay())
        sound->toggleDDDecoding();
}

void PresenterActions::adjustVolume(float delta)
{
    // The number is checked before sound availability, so a bad delta with no renderer shows only
    // the invalid-argument message.
    if (!isUsableNumber(presenter.messages(), delta, "adjustVolume"))
        return;
    if (AudioRenderer* sound = soundOrSay())
        sound->adjustVolume(delta);
}

void PresenterActions::boostAudioLevels(int step)
{
    // The renderer holds its factor within 1 to 65535; a larger step would
    // overflow the sum before that.
    if (step > 65535)
        step = 65535;
    // After clamping, a step such as INT_MIN becomes -65535, and the renderer's sum cannot
    // overflow.
    if (step < -65535)
        step = -65535;
    if (AudioRenderer* sound = soundOrSay())
        sound->boostAudioLevels(step);
}

void PresenterActions::testAA()
{
    // The message appears only when the presenter reports success; on failure any report is the
    // presenter's own.
    if (presenter.testAA())
        presenter.messages().addMessage("AA modes tested, output files generated");
}

void PresenterActions::toggleStatistics()
{
    // toggle returns the new visibility, and the message reflects that.
    presenter.messages().addMessage(presenter.statisticsOverlay().toggle() ? "Statistics shown" : "Statistics hidden");
}

void PresenterActions::toggleKeyList()
{
    presenter.messages().addMessage(presenter.keyListOverlay().toggle() ? "Key list shown" : "Key list hidden");
}

void PresenterActions::showKeyListBriefly()
{
    // Shows the list for a fixed time instead of toggling it. The key bindings call this when an
    // unbound key is pressed twice.
    presenter.keyListOverlay().showFor(KEY_LIST_BRIEF_SECONDS);
}

static const char* onOffText(bool on)
{
    return on ? "on" : "off";
}

namespace {

// The setting each action changes, as the key list shows it; the first entry
// whose name the action text has (bare, or as a call) gives the value.
struct ValueEntry {
    // Compared with the whole text before any '(', so "setAA" never matches "setAAx".
    const char* name;
    // Reads the setting from the presenter each time it is called; nothing is cached.
    std::string (*value)(GLPresenter& p);
};

std::string aaValue(GLPresenter& p)
{
    // Without an AA manager there is no mode to name, so the reader returns the same text the
    // actions' messages use.
    return p.framePath().aaManager() ? aaModeNames[p.framePath().aaManager()->mode] : "not available";
}

std::string scalingValue(GLPresenter& p)
{
    return p.framePath().scalingManager() ? scalingModeNames[p.framePath().scalingManager()->mode] : "not available";
}

const ValueEntry valueTable[] = {
    { "toggleFullscreen", [](GLPresenter& p) { return std::string(p.window().isFullscreen() ? "full screen" : "window"); } },
    { "toggleVSync", [](GLPresenter& p) { return std::string(onOffText(p.window().vsync())); } },
    { "toggleRGBRange", [](GLPresenter& p) { return std::string(p.framePath().isFullRange() ? "full range" : "limited range"); } },
    { "setDisplayHz", [](GLPresenter& p) { return formatString("%d Hz capture", p.rate()); } },
    { "resizeTo", [](GLPresenter& p) { return formatString("%dx%d now", p.windowWidth(), p.windowHeight()); } },
    { "switchAspect", [](GLPresenter& p) { return std::string(p.aspectRatio() < 1.7677777777777777 ? "4:3" : "16:9"); } },
    { "toggleOneToNScaling",
      [](GLPresenter& p) { return p.oneToNFactor() > 0.0 ? formatString("1:%.1f", p.oneToNFactor()) : std::string("off"); } },
    { "changeAA", aaValue },
    { "setAA", aaValue },
    { "adjustPredicate",
      [](GLPresenter& p) {
          // The lower end of the predicate range comes first, then the upper end, matching the
          // order in which adjustPredicate passes them.
          return p.framePath().aaManager() ? formatString("%.2f to %.2f", p.framePath().aaManager()->predicateFacN(), p.framePath().aaManager()->predicateFac())
                             : std::string("not available");
      } },
    { "changeScaling", scalingValue },
    { "setScaling", scalingValue },
    { "toggleLocalContrast",
      [](GLPresenter& p) {
          // The bitmask test turns into a bool, so any set bit of the filter reads as "on".
          return p.framePath().ipManager() ? std::string(onOffText(p.framePath().ipManager()->filterSet() & IPManager::LOCAL_CONTRAST))
                             : std::string("not available");
      } },
    { "adjustLocalContrast",
      [](GLPresenter& p) {
          return p.framePath().ipManager() ? formatString("%.2f", p.framePath().ipManager()->contrastIncrease()) : std::string("not available");
      } },
    { "toggleGammaCorrection",
      [](GLPresenter& p) {
          return p.framePath().ipManager() ? std::string(onOffText(p.framePath().ipManager()->filterSet() & IPManager::GAMMA_CORRECTION))
                             : std::string("not available");
      } },
    { "adjustGamma",
      [](GLPresenter& p) { return p.framePath().ipManager() ? formatString("%.2f", p.framePath().ipManager()->gamma()) : std::string("not available"); } },
    { "toggleStatistics", [](GLPresenter& p) { return std::string(onOffText(p.statisticsOverlay().isVisible())); } },
    { "toggleKeyList", [](GLPresenter& p) { return std::string(onOffText(p.keyListOverlay().isVisible())); } },
};

// The sound actions' settings, read from the renderer the actions were given.
struct SoundValueEntry {
    const char* name;
    std::string (*value)(const AudioRenderer& audio);
};

// These readers take the renderer directly. currentValue calls them only when one exists and
// otherwise returns "no sound". For example, a volume level of 0.75 shows as "75 %", and the cast
// drops any fraction.
const SoundValueEntry soundValueTable[] = {
    { "toggleSound", [](const AudioRenderer& a) { return std::string(onOffText(a.soundOn())); } },
    { "adjustVolume", [](const AudioRenderer& a) { return formatString("%d %%", (int)(a.volumeLevel() * 100.0f)); } },
    { "boostAudioLevels", [](const AudioRenderer& a) { return formatString("x%d", (int)a.boost()); } },
    { "toggleExpandStereo", [](const AudioRenderer& a) { return std::string(onOffText(a.expandsStereo())); } },
    { "toggleDTSDecoding", [](const AudioRenderer& a) { return std::string(onOffText(a.decodesDTS())); } },
    { "toggleDDDecoding", [](const AudioRenderer& a) { return std::string(onOffText(a.decodesDD())); } },
};

}  // namespace

// For "adjustPredicate(0.05,-0.05)" the name before '(' matches the adjustPredicate entry, so the
// result is the current range, not the call's arguments.
std::string PresenterActions::currentValue(const std::string& action)
{
    for (const ValueEntry& entry : valueTable) {
        if (KeyBindings::isCall(action, entry.name))
            return entry.value(presenter);
    }
    for (const SoundValueEntry& entry : soundValueTable) {
        if (KeyBindings::isCall(action, entry.name))
            return audio ? entry.value(*audio) : std::string("no sound");
    }
    // An action that appears in neither table gets an empty value in the key list.
    return "";
}
