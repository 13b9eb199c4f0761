#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class StreamMixer;

// The default sound device through SDL2 at 48 kHz, 5.1 float, with a device
// buffer of 240 frames (5 ms). Its callback plays what the mixer makes; SDL
// converts for devices with other channel counts.
//
// A device can disappear while open (headset unplugged, sound server gone).
// A watcher thread notices, closes it and opens the default device again every
// half second until one opens; meanwhile it drains the streams at the device's
// pace itself, so the queues keep their length and the sound goes on at once
// when a device is back.
class SdlOutputDevice {
public:
    static const int RATE = 48000;
    static const int BUFFER_FRAMES = 240;

    explicit SdlOutputDevice(StreamMixer& mixer);
    ~SdlOutputDevice();

    // Opens and starts the device and its watcher; false when none can be opened.
    bool open();
    // Ends the watcher, stops the callback and closes the device.
    void close();

    // While set, the device counts as lost: the watcher closes it and every
    // open fails as if there were no device.
    std::atomic<bool> simulateLoss{false};

private:
    bool openDevice();
    void closeDevice();
    void watch();
    // False when close() asked the watcher to end.
    bool sleepUnlessClosing(std::chrono::milliseconds duration);
    static void callback(void* device, uint8_t* stream, int length);

    StreamMixer& mixer;
    // Between open() and close() only the watcher touches these.
    uint32_t deviceId = 0;
    bool audioInitialized = false;
    std::chrono::steady_clock::time_point lastOpenAttempt;

    std::thread watcher;
    std::mutex watcherMutex;
    std::condition_variable watcherWake;
    bool closing = false;
};
