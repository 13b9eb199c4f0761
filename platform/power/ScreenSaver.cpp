/*
 * Keeps an X server from blanking while the program runs, and puts its settings back afterwards.
 * suspendScreenSaver opens its own connection, records the core screen-saver settings, then
 * suspends the saver through the extension when the server has it and sets the core time-out to 0.
 * restoreScreenSaver undoes this through the same connection and then closes it.
 */
#include "platform/power/ScreenSaver.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

ScreenSaverState suspendScreenSaver()
{
    ScreenSaverState saved;
    Display* display = XOpenDisplay(nullptr);
    // Without a display the returned state holds a null connection, and restoreScreenSaver then
    // does nothing.
    if (!display)
        return saved;
    XGetScreenSaver(display, &saved.timeout, &saved.interval, &saved.preferBlanking, &saved.allowExposures);
    int eventBase, errorBase;
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        XScreenSaverSuspend(display, True);  // also keeps DPMS from blanking
    // A time-out of 0 turns the core saver off, while interval, blanking and exposures are kept as
    // they were.
    XSetScreenSaver(display, 0, saved.interval, saved.preferBlanking, saved.allowExposures);
    // Makes the server apply the changes before the call returns.
    XSync(display, False);
    // The suspension lasts as long as this connection, so it stays open until the restore.
    saved.display = display;
    return saved;
}

void restoreScreenSaver(ScreenSaverState& saved)
{
    Display* display = (Display*)saved.display;
    if (!display)
        return;
    int eventBase, errorBase;
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        XScreenSaverSuspend(display, False);
    XSetScreenSaver(display, saved.timeout, saved.interval, saved.preferBlanking, saved.allowExposures);
    XSync(display, False);
    XCloseDisplay(display);
    // Cleared so a second restore does nothing.
    saved.display = nullptr;
}
