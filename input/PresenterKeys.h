#pragma once

#include "input/KeyBindings.h"
#include "input/PresenterActions.h"
#include "present/GLPresenter.h"
#include "present/KeyInput.h"

// The presenter's keys: the actions on it and the bindings of keys.ini that
// run them. Making it reads keys.ini and runs startup.ini.
class PresenterKeys : public KeyInput {
public:
    explicit PresenterKeys(GLPresenter& presenter) : presenter(presenter), actions(presenter), bindings(actions)
    {
        presenter.keyListOverlay().setDescription([this] { return bindings.keyList(); });
        // A start-up command may have shown the list before it could be described.
        if (presenter.keyListOverlay().isVisible())
            presenter.keyListOverlay().refresh();
    }
    ~PresenterKeys() override { presenter.keyListOverlay().setDescription(nullptr); }
    void onKey(int key, int action) override { bindings.onKey(key, action); }

    // For the presenter's factory argument.
    static std::unique_ptr<KeyInput> make(GLPresenter& presenter)
    {
        return std::unique_ptr<KeyInput>(new PresenterKeys(presenter));
    }

private:
    GLPresenter& presenter;
    PresenterActions actions;  // before the bindings, which run actions as they are made
    KeyBindings bindings;
};
