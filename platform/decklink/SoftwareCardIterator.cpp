/*
 * A COM-style device list holding at most one software card. The iterator starts with one
 * reference for its creator and frees itself when Release brings the count to zero. It hands out a
 * card built from its settings on the first Next only.
 */
#include "platform/decklink/SoftwareCardIterator.h"

#include "platform/decklink/SoftwareCard.h"

SoftwareCardIterator::SoftwareCardIterator(const CardSettings& settings)
    : referenceCount(1), settings(settings), cardTaken(false)
{
}

HRESULT SoftwareCardIterator::QueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG SoftwareCardIterator::AddRef()
{
    return ++referenceCount;
}

ULONG SoftwareCardIterator::Release()
{
    ULONG remaining = --referenceCount;
    if (remaining == 0)
        delete this;
    return remaining;
}

HRESULT SoftwareCardIterator::Next(IDeckLink** deckLinkInstance)
{
    // With no card installed, or on a second call, the list ends with S_FALSE.
    if (!settings.cardInstalled || cardTaken) {
        *deckLinkInstance = nullptr;
        return S_FALSE;
    }
    cardTaken = true;
    *deckLinkInstance = new SoftwareCard(settings);
    return S_OK;
}

IDeckLinkIterator* createSoftwareCardIterator()
{
    return new SoftwareCardIterator(readCardSettings());
}
