// Which driver answers createDeckLinkIterator: the one main (the media card)
// or a test installed, or the software card. Apart from the interface definitions, so that the
// interface does not depend on the card that implements it.
#include "platform/decklink/DeckLinkAPI.h"
#include "platform/decklink/SoftwareCardIterator.h"

// Plays the part of COM's class registration: the one place that decides which
// driver answers.
static DeckLinkDriverFactory installedDriver;

void installDeckLinkDriver(DeckLinkDriverFactory factory)
{
    installedDriver = factory;
}

IDeckLinkIterator* createDeckLinkIterator()
{
    if (installedDriver)
        return installedDriver();
    return createSoftwareCardIterator();
}
