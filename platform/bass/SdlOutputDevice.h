#pragma once

#include <cstdint>

class StreamMixer;

// The default sound device through SDL2 at 48 kHz, 5.1 float, with a device
// buffer of 240 frames (5 ms). Its callback plays what the mixer makes; SDL
// converts for devices with other channel counts.
class SdlOutputDevice {
public:
    static const int RATE = 48000;
    static const int BUFFER_FRAMES = 240;

    explicit SdlOutputDevice(StreamMixer& mixer);
    ~SdlOutputDevice();

    // Opens and starts the device; false when none can be opened.
    bool open();
    // Stops the callback and closes the device.
    void close();

private:
    static void callback(void* device, uint8_t* stream, int length);

    StreamMixer& mixer;
    uint32_t deviceId = 0;
    bool audioInitialized = false;
};
