#pragma once

#include "input/KeyBindings.h"
#include "input/PresenterActions.h"
#include "present/KeyInput.h"

// The presenter's keys: the actions on it and the bindings of keys.ini that
// run them. Making it reads keys.ini and runs startup.ini.
class PresenterKeys : public KeyInput {
public:
    explicit PresenterKeys(GLPresenter& presenter) : actions(presenter), bindings(actions) {}
    void onKey(int key, int action) override { bindings.onKey(key, action); }

    // For the presenter's factory argument.
    static std::unique_ptr<KeyInput> make(GLPresenter& presenter)
    {
        return std::unique_ptr<KeyInput>(new PresenterKeys(presenter));
    }

private:
    PresenterActions actions;  // before the bindings, which run actions as they are made
    KeyBindings bindings;
};
