#pragma once

#include "platform/decklink/DeckLinkAPI.h"

#include <cstdint>
#include <vector>

// The frame and the audio packet the software card hands to its callback.
// The card owns both and refills them for every call, so they are valid only
// during the call; reference counts are not kept.
class SoftwareVideoFrame : public IDeckLinkVideoInputFrame {
public:
    std::vector<uint8_t> bytes;

    HRESULT QueryInterface(REFIID, void** object) override { *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetBytes(void** buffer) override { *buffer = bytes.data(); return S_OK; }
};

class SoftwareAudioPacket : public IDeckLinkAudioInputPacket {
public:
    std::vector<int16_t> samples;  // room for the longest packet, left/right interleaved
    long sampleFrameCount = 0;

    HRESULT QueryInterface(REFIID, void** object) override { *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    long GetSampleFrameCount() override { return sampleFrameCount; }
    HRESULT GetBytes(void** buffer) override { *buffer = samples.data(); return S_OK; }
};
