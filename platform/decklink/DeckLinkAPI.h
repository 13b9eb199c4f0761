// The capture driver's interfaces: the part of the DeckLink COM API that the
// capture uses, under its usual names, with COM's result codes and IUnknown.
// A real driver can take the software card's place behind these interfaces.
#pragma once

#include <cstdint>
#include <functional>

typedef int32_t HRESULT;
typedef uint32_t ULONG;

enum : HRESULT {
    S_OK = 0,
    S_FALSE = 1,
    E_NOTIMPL = (HRESULT)0x80004001,
    E_NOINTERFACE = (HRESULT)0x80004002,
    E_INVALIDARG = (HRESULT)0x80070057,
    E_FAIL = (HRESULT)0x80004005,
    E_ACCESSDENIED = (HRESULT)0x80070005,
};

struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;

bool operator==(const IID& a, const IID& b);

extern const IID IID_IUnknown;
extern const IID IID_IDeckLinkInput;  // {AF22762B-DFAC-4846-AA79-FA8883560995}

// A wide model name. It belongs to the device and stays valid while the device does.
typedef const wchar_t* BSTR;

typedef uint32_t BMDDisplayMode;
enum : BMDDisplayMode {
    bmdModeHD720p60 = 0x68703630,    // hp60
    bmdModeHD720p5994 = 0x68703539,  // hp59
    bmdModeHD720p50 = 0x68703530,    // hp50
    bmdModeHD1080p6000 = 0x48703630, // Hp60
    bmdModeHD1080p5994 = 0x48703539, // Hp59
    bmdModeHD1080p50 = 0x48703530,   // Hp50
    bmdModeHD1080p30 = 0x48703330,   // Hp30
    bmdModeHD1080p25 = 0x48703235,   // Hp25
    bmdModePALp = 0x70616c70,        // palp
    bmdModeNTSCp = 0x6e747370,       // ntsp
};

typedef uint32_t BMDPixelFormat;
enum : BMDPixelFormat {
    bmdFormat8BitYUV = 0x32767579,  // 2vuy: Cb Y0 Cr Y1 per pixel pair
};

typedef uint32_t BMDVideoInputFlags;
enum : BMDVideoInputFlags {
    bmdVideoInputFlagDefault = 0,
};

typedef uint32_t BMDDisplayModeSupport;
enum : BMDDisplayModeSupport {
    bmdDisplayModeNotSupported = 0,
    bmdDisplayModeSupported = 1,
    bmdDisplayModeSupportedWithConversion = 2,
};

typedef uint32_t BMDAudioSampleRate;
enum : BMDAudioSampleRate {
    bmdAudioSampleRate48kHz = 48000,
};

typedef uint32_t BMDAudioSampleType;
enum : BMDAudioSampleType {
    bmdAudioSampleType16bitInteger = 16,
};

typedef uint32_t BMDVideoInputFormatChangedEvents;
enum : BMDVideoInputFormatChangedEvents {
    bmdVideoInputDisplayModeChanged = 1 << 0,
    bmdVideoInputFieldDominanceChanged = 1 << 1,
    bmdVideoInputColorspaceChanged = 1 << 2,
};

typedef uint32_t BMDDetectedVideoInputFormatFlags;
enum : BMDDetectedVideoInputFormatFlags {
    bmdDetectedVideoInputYCbCr422 = 1 << 0,
    bmdDetectedVideoInputRGB444 = 1 << 1,
};

// Only passed through: the capture never looks into a display mode object.
class IDeckLinkDisplayMode;

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDeckLinkVideoInputFrame : public IUnknown {
public:
    virtual HRESULT GetBytes(void** buffer) = 0;
};

class IDeckLinkAudioInputPacket : public IUnknown {
public:
    virtual long GetSampleFrameCount() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
};

class IDeckLinkInputCallback : public IUnknown {
public:
    virtual HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events, IDeckLinkDisplayMode* newDisplayMode,
                                            BMDDetectedVideoInputFormatFlags detectedSignalFlags) = 0;
    // Either argument may be null: a call can carry a frame without audio or audio without a frame.
    virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket) = 0;
};

class IDeckLinkInput : public IUnknown {
public:
    virtual HRESULT DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags,
                                         BMDDisplayModeSupport* support, IDeckLinkDisplayMode** resultDisplayMode) = 0;
    virtual HRESULT EnableVideoInput(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags) = 0;
    virtual HRESULT DisableVideoInput() = 0;
    virtual HRESULT GetAvailableVideoFrameCount(uint32_t* availableFrameCount) = 0;
    virtual HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType, uint32_t channelCount) = 0;
    virtual HRESULT StartStreams() = 0;
    // Returns once no callback is running any more and none will follow.
    virtual HRESULT StopStreams() = 0;
    virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
};

class IDeckLink : public IUnknown {
public:
    virtual HRESULT GetModelName(BSTR* modelName) = 0;
};

class IDeckLinkIterator : public IUnknown {
public:
    // S_OK and a referenced device, or S_FALSE and null when there are no more.
    virtual HRESULT Next(IDeckLink** deckLinkInstance) = 0;
};

// Stands in for COM's CoCreateInstance(CLSID_CDeckLinkIterator, NULL, CLSCTX_ALL,
// IID_IDeckLinkIterator, ...): a referenced iterator of the installed driver, or
// null when no driver is installed.
IDeckLinkIterator* createDeckLinkIterator();

// The driver createDeckLinkIterator() uses; empty selects the software card.
// Called before any capture exists (the media card's driver, or a test's stand-in).
typedef std::function<IDeckLinkIterator*()> DeckLinkDriverFactory;
void installDeckLinkDriver(DeckLinkDriverFactory factory);
