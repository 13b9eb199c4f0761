/*
 * Builds the two inputs from the settings and opens them in the constructor, so an open failure
 * throws out of the driver's construction. The iterator it hands out is reference-counted and
 * deletes itself when the count reaches zero. It yields a single MediaCard over the driver-owned
 * inputs on its first Next, and none after that.
 */
#include "platform/media/MediaDriver.h"

#include "platform/media/MediaCard.h"

#include <atomic>

namespace {
class MediaCardIterator : public IDeckLinkIterator {
public:
    // The count starts at 1: the reference that belongs to the caller of createIterator.
    MediaCardIterator(MediaInput& picture, MediaInput* sound, MediaNotices* notices)
        : referenceCount(1), picture(picture), sound(sound), notices(notices), cardTaken(false)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // Only IID_IUnknown is answered; any other id gets null and E_NOINTERFACE.
        if (iid == IID_IUnknown) {
            AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return ++referenceCount; }

    ULONG Release() override
    {
        // The decremented value is kept in a local, so nothing of the deleted object is read after
        // delete.
        ULONG remaining = --referenceCount;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    HRESULT Next(IDeckLink** deckLinkInstance) override
    {
        // The first call creates the card over the shared inputs; every later call gives null and
        // S_FALSE.
        if (cardTaken) {
            *deckLinkInstance = nullptr;
            return S_FALSE;
        }
        cardTaken = true;
        *deckLinkInstance = new MediaCard(picture, sound, notices);
        return S_OK;
    }

private:
    std::atomic<ULONG> referenceCount;
    MediaInput& picture;
    MediaInput* sound;
    MediaNotices* notices;
    bool cardTaken;
};
}  // namespace

MediaDriver::MediaDriver(const MediaSettings& settings, MediaNotices* notices) : notices(notices)
{
    picture.reset(new MediaInput(settings.video, MediaInput::PICTURE_AND_SOUND));
    if (!settings.audio.url.empty())
        sound.reset(new MediaInput(settings.audio, MediaInput::SOUND_ONLY));
    // If either open throws, the inputs already built are destroyed, and each MediaInput's
    // destructor closes it.
    picture->open();
    if (sound)
        sound->open();
}

MediaDriver::~MediaDriver() = default;

IDeckLinkIterator* MediaDriver::createIterator()
{
    // The iterator and its card hold references to inputs that this driver owns, so the driver
    // must outlive them.
    return new MediaCardIterator(*picture, sound.get(), notices);
}

std::string MediaDriver::description() const
{
    std::string text = "Source: " + picture->description();
    if (sound)
        text += "\nSound source: " + sound->description();
    return text;
}
