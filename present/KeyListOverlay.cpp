/*
 * Keeps the key list either held visible by toggle or timed by showFor. While it is visible, draw
 * re-reads the rows through the description callback every REFRESH_US and hands them to the panel,
 * centred.
 */
#include "present/KeyListOverlay.h"

bool KeyListOverlay::toggle()
{
    // A list shown for a few seconds goes on a toggle, as one shown for good does.
    bool wasVisible = isVisible();
    shown = !wasVisible;
    briefMicroseconds = 0.0;
    if (shown)
        refresh();
    return shown;
}

void KeyListOverlay::showFor(double seconds)
{
    if (shown)
        return;
    // The seconds are turned into microseconds to compare with the Timer, so showFor(3) keeps the
    // list up for 3000000.
    briefMicroseconds = seconds * 1e6;
    briefly = Timer();
    refresh();
}

bool KeyListOverlay::isVisible() const
{
    return shown || (briefMicroseconds > 0.0 && briefly.elapsedMicroseconds() < briefMicroseconds);
}

void KeyListOverlay::refresh()
{
    sinceRefresh = Timer();
    shownRows = description ? description() : OverlayPanel::Rows();
    if (shownRows.empty())
        shownRows.push_back({ "No keys are bound." });
}

void KeyListOverlay::draw(int width, int height)
{
    if (!isVisible())
        return;
    if (sinceRefresh.elapsedMicroseconds() >= REFRESH_US)
        refresh();
    panel.draw(shownRows, OverlayPanel::CENTRE, width, height, OverlayPanel::textPixelsFor(height));
}
