// Our audio output layer: push streams played on the default sound device,
// offered under the calls of the closed BASS library that the renderer is
// written against. Only what the renderer uses exists here.
//
// One device (SDL2, 48 kHz, 5.1 float, about 5 ms of device buffer) mixes all
// playing streams. Each stream queues what is pushed in a lock-free ring sized
// at creation: the capture thread pushes, the device callback pulls, neither
// locks or allocates.
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef int BOOL;
typedef DWORD HSTREAM;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef DWORD STREAMPROC(HSTREAM handle, void* buffer, DWORD length, void* user);
// The stream is fed with BASS_StreamPutData instead of a callback.
#define STREAMPROC_PUSH ((STREAMPROC*)-1)

#define BASS_SAMPLE_FLOAT 256        // 32-bit float samples instead of 16-bit
#define BASS_DATA_AVAILABLE 0        // BASS_ChannelGetData: bytes queued for playback
#define BASS_CONFIG_GVOL_STREAM 5    // BASS_SetConfig: volume of all streams, 0..10000

#define BASS_OK 0
#define BASS_ERROR_MEM 1        // the stream's queue has no room for the data
#define BASS_ERROR_HANDLE 5     // not a stream handle
#define BASS_ERROR_FORMAT 6     // rate, channel count or sample format not offered
#define BASS_ERROR_INIT 8       // BASS_Init has not succeeded
#define BASS_ERROR_ALREADY 14   // BASS_Init called twice
#define BASS_ERROR_ILLPARAM 20  // a parameter is invalid
#define BASS_ERROR_DEVICE 23    // no output device could be opened
#define BASS_ERROR_NOTAVAIL 37  // the requested data is not available
#define BASS_ERROR_ENDED 45     // the stream has ended

// Opens the output device: device -1 (or 1) is the default one; freq must be
// 48000. win and dsguid are unused.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, void* dsguid);

// Closes the device and ends every stream.
BOOL BASS_Free();

// A push stream at 48000 Hz with 2, 4 or 6 channels; flags 0 for 16-bit or
// BASS_SAMPLE_FLOAT. Returns 0 on failure.
HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user);

// Starts the stream; it plays what is queued in order, and silence when empty.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);

// Queues length bytes behind what is queued; the device plays whole frames. Returns the
// number of bytes queued afterwards, or -1 on failure.
int BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length);

// With no buffer and BASS_DATA_AVAILABLE: the bytes queued and not yet played.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

BOOL BASS_SetConfig(DWORD option, DWORD value);

// The code of the calling thread's last failure (BASS_OK after a success).
int BASS_ErrorGetCode();
