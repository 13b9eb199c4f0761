#include "platform/bass/bass.h"

#include "platform/bass/BassControl.h"
#include "platform/bass/SdlOutputDevice.h"
#include "platform/bass/StreamMixer.h"

#include <atomic>

// Each stream's queue holds one second; the renderer keeps well under 0.1 s queued.
static const int QUEUE_FRAMES = 48000;

// Handles are slot + 1, so that 0 stays the failure value.
static const DWORD FIRST_HANDLE = 1;

struct BassSystem {
    StreamMixer mixer;
    SdlOutputDevice device{mixer};
    bool initialized = false;
    std::atomic<int> refusedPushCode{BASS_OK};
    std::atomic<int> refusedNextPushCode{BASS_OK};
};

// Process-wide like the library it stands in for. Never destroyed: the capture
// thread may still push while the process ends.
static BassSystem& bass()
{
    static BassSystem* system = new BassSystem;
    return *system;
}

static thread_local int lastError = BASS_OK;

// Records a failure; returns the BOOL result of a failed call.
static BOOL fail(int code)
{
    lastError = code;
    return FALSE;
}

// Some byte is not zero: sound rather than the silence an underrun is filled with.
static bool carriesSound(const void* buffer, DWORD length)
{
    const unsigned char* bytes = (const unsigned char*)buffer;
    for (DWORD i = 0; bytes && i < length; ++i)
        if (bytes[i] != 0)
            return true;
    return false;
}

static PushStream* streamOf(DWORD handle)
{
    if (!bass().initialized) {
        fail(BASS_ERROR_INIT);
        return nullptr;
    }
    PushStream* stream = bass().mixer.stream((int)(handle - FIRST_HANDLE));
    if (!stream) {
        fail(BASS_ERROR_HANDLE);
        return nullptr;
    }
    return stream;
}

BOOL BASS_Init(int device, DWORD freq, DWORD, void*, void*)
{
    BassSystem& system = bass();
    if (system.initialized)
        return fail(BASS_ERROR_ALREADY);
    if (device != -1 && device != 1)
        return fail(BASS_ERROR_DEVICE);
    if (freq != SdlOutputDevice::RATE)
        return fail(BASS_ERROR_FORMAT);
    system.mixer.globalVolume.store(10000);
    if (!system.device.open())
        return fail(BASS_ERROR_DEVICE);
    system.initialized = true;
    lastError = BASS_OK;
    return TRUE;
}

BOOL BASS_Free()
{
    BassSystem& system = bass();
    if (!system.initialized)
        return fail(BASS_ERROR_INIT);
    system.device.close();
    system.mixer.removeAll();
    system.initialized = false;
    lastError = BASS_OK;
    return TRUE;
}

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void*)
{
    BassSystem& system = bass();
    if (!system.initialized) {
        fail(BASS_ERROR_INIT);
        return 0;
    }
    if (proc != STREAMPROC_PUSH || (flags & ~(DWORD)BASS_SAMPLE_FLOAT) != 0) {
        fail(BASS_ERROR_ILLPARAM);
        return 0;
    }
    if (freq != SdlOutputDevice::RATE || (chans != 2 && chans != 4 && chans != 6)) {
        fail(BASS_ERROR_FORMAT);
        return 0;
    }
    int slot = system.mixer.addStream((int)chans, (flags & BASS_SAMPLE_FLOAT) != 0, QUEUE_FRAMES);
    if (slot < 0) {
        fail(BASS_ERROR_MEM);
        return 0;
    }
    lastError = BASS_OK;
    return FIRST_HANDLE + (DWORD)slot;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL)
{
    // A restart keeps what is queued: only the pushing thread may touch the
    // queue's write side, and a fresh push stream holds nothing anyway.
    PushStream* stream = streamOf(handle);
    if (!stream)
        return FALSE;
    stream->playing.store(true);
    lastError = BASS_OK;
    return TRUE;
}

int BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length)
{
    PushStream* stream = streamOf(handle);
    if (!stream)
        return -1;
    int refusedCode = bass().refusedPushCode.load(std::memory_order_relaxed);
    if (refusedCode == BASS_OK && bass().refusedNextPushCode.load() != BASS_OK && carriesSound(buffer, length))
        refusedCode = bass().refusedNextPushCode.exchange(BASS_OK);
    if (refusedCode != BASS_OK) {
        fail(refusedCode);
        return -1;
    }
    if (length != 0 && !buffer) {
        fail(BASS_ERROR_ILLPARAM);
        return -1;
    }
    if (length != 0 && !stream->push(buffer, length)) {
        fail(BASS_ERROR_MEM);
        return -1;
    }
    lastError = BASS_OK;
    return (int)stream->queuedBytes();
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    PushStream* stream = streamOf(handle);
    if (!stream)
        return (DWORD)-1;
    // Only the queued amount is offered; the samples belong to the device.
    if (buffer || length != BASS_DATA_AVAILABLE) {
        fail(BASS_ERROR_NOTAVAIL);
        return (DWORD)-1;
    }
    lastError = BASS_OK;
    return stream->queuedBytes();
}

BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    if (option != BASS_CONFIG_GVOL_STREAM || value > 10000)
        return fail(BASS_ERROR_ILLPARAM);
    bass().mixer.globalVolume.store((int)value);
    lastError = BASS_OK;
    return TRUE;
}

int BASS_ErrorGetCode()
{
    return lastError;
}

void bassRefusePushes(int errorCode)
{
    bass().refusedPushCode.store(errorCode);
}

void bassRefuseNextPush(int errorCode)
{
    bass().refusedNextPushCode.store(errorCode);
}

void bassHoldPlayback(bool hold)
{
    bass().mixer.holdPlayback.store(hold);
}

void bassSimulateDeviceLoss(bool gone)
{
    bass().device.simulateLoss.store(gone);
}

int bassGlobalStreamVolume()
{
    return bass().mixer.globalVolume.load();
}

int bassTakeFrames(DWORD handle, float* frames51, int frameCount)
{
    PushStream* stream = streamOf(handle);
    if (!stream)
        return 0;
    for (int i = 0; i < frameCount * 6; ++i)
        frames51[i] = 0.0f;
    return stream->mixInto(frames51, frameCount);
}
