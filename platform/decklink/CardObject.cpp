/*
 * Gives a card one reference count shared by both its interfaces, answers interface lookups, and
 * deletes the card when the last reference is released.
 */
#include "platform/decklink/CardObject.h"

CardObject::CardObject(BSTR modelName) : referenceCount(1), modelName(modelName)
{
}

HRESULT CardObject::QueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IDeckLinkInput) {
        AddRef();
        *object = static_cast<IDeckLinkInput*>(this);
        return S_OK;
    }
    if (iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IDeckLink*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CardObject::AddRef()
{
    return ++referenceCount;
}

ULONG CardObject::Release()
{
    // Uses the decrement's own result, since after delete this no member may be read.
    ULONG remaining = --referenceCount;
    if (remaining == 0)
        delete this;
    return remaining;
}

HRESULT CardObject::GetModelName(BSTR* name)
{
    *name = modelName;
    return S_OK;
}
