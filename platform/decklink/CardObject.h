#pragma once

#include "platform/decklink/DeckLinkAPI.h"

#include <atomic>

// What every card of ours shares as a driver object: one reference count for
// both of its interfaces, the interface lookup and the model name. The card
// deletes itself when the last reference goes.
class CardObject : public IDeckLink, public IDeckLinkInput {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetModelName(BSTR* modelName) override;

protected:
    explicit CardObject(BSTR modelName);
    ~CardObject() override = default;

private:
    std::atomic<ULONG> referenceCount;
    BSTR modelName;
};
