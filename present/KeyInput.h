#pragma once

#include <functional>
#include <memory>

class GLPresenter;

// What the window's key callback hands its keys to. The presenter does not
// know the key bindings: whoever makes the presenter gives it a factory, run
// during set-up once everything an action reaches exists (the start-up
// commands run then).
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual void onKey(int key, int action) = 0;
};

using KeyInputFactory = std::function<std::unique_ptr<KeyInput>(GLPresenter& presenter)>;
