#pragma once

#include <cstdint>

// Controls of the output layer beyond the BASS calls, for tests and benches.
// Handles are the HSTREAM values of bass.h (32-bit).

// Makes every push fail with this error code until called with BASS_OK (0).
void bassRefusePushes(int errorCode);

// Makes the next push of sound, on whichever stream, fail with this error
// code; the pushes after it are taken again. Pushes of silence only (the
// renderer fills an underrun with them, at times no test can foresee) pass.
void bassRefuseNextPush(int errorCode);

// While held, the device plays silence and no stream's queue is drained, so
// the queued amounts stay exactly what was pushed.
void bassHoldPlayback(bool hold);

// While gone, the layer treats its device as lost, as when a headset is
// unplugged: it closes the device, drains the streams at the device's pace
// itself, and every attempt to open a device (every half second, and BASS_Init)
// fails as if there were none. After bassSimulateDeviceLoss(false) the next
// attempt opens the device again.
void bassSimulateDeviceLoss(bool gone);

// The global stream volume in force, 0 .. 10000.
int bassGlobalStreamVolume();

// Takes up to frameCount queued frames of a stream as the device would play
// them (5.1 float, before the global volume); returns the frames taken. Only
// while playback is held, so that the device is not reading the same queue.
int bassTakeFrames(uint32_t handle, float* frames51, int frameCount);
