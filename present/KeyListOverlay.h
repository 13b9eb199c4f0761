#pragma once

#include "core/Timer.h"
#include "present/OverlayPanel.h"

#include <functional>

// The key list: every binding of the keys file in use with its action's
// current value, as the key input describes them (a row of key, action,
// value). Shown until toggled off, or for a few seconds; read again twice a
// second while shown, so a key pressed meanwhile shows its new value. Main thread.
class KeyListOverlay {
public:
    typedef std::function<OverlayPanel::Rows()> Describe;
    static constexpr double REFRESH_US = 500000.0;

    // Handed down by the key input, which knows the bindings and the values.
    void setDescription(Describe describe) { description = std::move(describe); }
    // Shown from now on, or hidden; the new state.
    bool toggle();
    // Shown for that long, unless it is shown already.
    void showFor(double seconds);
    bool isVisible() const;

    // Once per presented frame, into the current viewport of width x height pixels.
    void draw(int width, int height);
    void refresh();
    const OverlayPanel::Rows& rows() const { return shownRows; }
    void release() { panel.release(); }

private:
    OverlayPanel panel;
    Describe description;
    bool shown = false;
    double briefMicroseconds = 0.0;  // > 0: shown for this long from briefly
    Timer briefly;
    Timer sinceRefresh;
    OverlayPanel::Rows shownRows;
};
