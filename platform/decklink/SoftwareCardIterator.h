#pragma once

#include "platform/decklink/CardSettings.h"
#include "platform/decklink/DeckLinkAPI.h"

#include <atomic>

// The software driver's device list: one software card, or none with VEXA_CARD=none.
class SoftwareCardIterator : public IDeckLinkIterator {
public:
    explicit SoftwareCardIterator(const CardSettings& settings);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Next(IDeckLink** deckLinkInstance) override;

private:
    std::atomic<ULONG> referenceCount;
    CardSettings settings;
    bool cardTaken;
};

// Reads the card's settings from the environment and returns a referenced iterator.
IDeckLinkIterator* createSoftwareCardIterator();
