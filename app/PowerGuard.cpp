/*
 * Saves screen saver state on construction; restores it once, via restore() or destruction.
 */
#include "app/PowerGuard.h"

PowerGuard::PowerGuard()
    : savedScreenSaver(suspendScreenSaver())
    , restored(false)
{
}

PowerGuard::~PowerGuard()
{
    restore();
}

void PowerGuard::restore()
{
    if (restored)
        return;
    restored = true;
    restoreScreenSaver(savedScreenSaver);
}
