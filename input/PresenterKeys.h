#pragma once

#include "input/KeyBindings.h"
#include "input/PresenterActions.h"
#include "present/GLPresenter.h"
#include "present/KeyInput.h"

// The presenter's keys: the actions on it and the bindings of keys.ini that
// run them. Making it reads keys.ini and runs startup.ini.
class PresenterKeys : public KeyInput {
public:
    // audio: the sound actions' renderer, or null where there is none.
    PresenterKeys(GLPresenter& presenter, AudioRenderer* audio)
        : presenter(presenter), actions(presenter, audio), bindings(actions)
    {
        presenter.keyListOverlay().setDescription([this] { return bindings.keyList(); });
        // A start-up command may have shown the list before it could be described.
        if (presenter.keyListOverlay().isVisible())
            presenter.keyListOverlay().refresh();
    }
    ~PresenterKeys() override { presenter.keyListOverlay().setDescription(nullptr); }
    void onKey(int key, int action) override { bindings.onKey(key, action); }

    // The presenter's factory argument: keys whose sound actions reach audio.
    static KeyInputFactory factory(AudioRenderer* audio)
    {
        return [audio](GLPresenter& presenter) { return std::unique_ptr<KeyInput>(new PresenterKeys(presenter, audio)); };
    }

private:
    GLPresenter& presenter;
    PresenterActions actions;  // before the bindings, which run actions as they are made
    KeyBindings bindings;
};
