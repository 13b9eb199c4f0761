#include "platform/bass/SdlOutputDevice.h"

#include "platform/bass/StreamMixer.h"

#include <SDL.h>

#include <vector>

typedef std::chrono::steady_clock Clock;

// How often the watcher looks at an open device, and how long it waits
// between attempts to open one.
static const std::chrono::milliseconds CHECK_INTERVAL(100);
static const std::chrono::milliseconds RETRY_INTERVAL(500);
// Its step while it drains the streams: one device buffer.
static const std::chrono::milliseconds DRAIN_INTERVAL(1000 * SdlOutputDevice::BUFFER_FRAMES /
                                                      SdlOutputDevice::RATE);

SdlOutputDevice::SdlOutputDevice(StreamMixer& mixer) : mixer(mixer) {}

SdlOutputDevice::~SdlOutputDevice()
{
    close();
}

bool SdlOutputDevice::open()
{
    lastOpenAttempt = Clock::now();
    if (!openDevice())
        return false;
    closing = false;
    watcher = std::thread(&SdlOutputDevice::watch, this);
    return true;
}

void SdlOutputDevice::close()
{
    if (watcher.joinable()) {
        {
            std::lock_guard<std::mutex> lock(watcherMutex);
            closing = true;
        }
        watcherWake.notify_all();
        watcher.join();
    }
    closeDevice();
}

bool SdlOutputDevice::openDevice()
{
    if (simulateLoss.load())
        return false;
    // Termination signals are Vexa's to handle, not turned into SDL events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The audio subsystem starts anew with every device: a driver whose sound
    // server went away connects again only this way.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    audioInitialized = true;

    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 6;
    wanted.samples = BUFFER_FRAMES;
    wanted.callback = callback;
    wanted.userdata = this;
    // No changes allowed: SDL converts our 5.1 float to whatever the device takes.
    SDL_AudioSpec obtained;
    deviceId = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (deviceId == 0) {
        closeDevice();
        return false;
    }
    SDL_PauseAudioDevice(deviceId, 0);
    return true;
}

void SdlOutputDevice::closeDevice()
{
    if (deviceId != 0) {
        SDL_CloseAudioDevice(deviceId);  // returns once the callback has finished
        deviceId = 0;
    }
    if (audioInitialized) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioInitialized = false;
    }
}

bool SdlOutputDevice::sleepUnlessClosing(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(watcherMutex);
    return !watcherWake.wait_for(lock, duration, [this] { return closing; });
}

void SdlOutputDevice::watch()
{
    std::vector<float> scratch(6 * BUFFER_FRAMES);
    Clock::time_point lostAt;
    int64_t drained = 0;  // frames mixed since lostAt
    do {
        // SDL marks a lost device stopped (we never pause it) and goes on
        // calling its callback, throwing the sound away, with a sleep of one
        // buffer's time between calls, which runs a little slower than the
        // sound. So it is closed soon and the drain below keeps the pace instead.
        if (deviceId != 0 && (simulateLoss.load() || SDL_GetAudioDeviceStatus(deviceId) == SDL_AUDIO_STOPPED)) {
            // The drain takes over from the moment the callback is stopped
            // (overlapping its last buffer at most).
            lostAt = Clock::now();
            drained = 0;
            closeDevice();
        }
        if (deviceId == 0 && Clock::now() - lastOpenAttempt >= RETRY_INTERVAL) {
            lastOpenAttempt = Clock::now();
            openDevice();
        }
        if (deviceId == 0) {
            // No callback runs now, so this thread is the streams' only reader.
            // It takes what the device would have played since the loss, at most
            // a second (a whole queue) after a stall.
            int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - lostAt).count();
            int64_t due = elapsed * RATE / 1000000 - drained;
            if (due > RATE) {
                drained += due - RATE;
                due = RATE;
            }
            while (due > 0) {
                int frames = due < BUFFER_FRAMES ? (int)due : BUFFER_FRAMES;
                mixer.mix(scratch.data(), frames);
                drained += frames;
                due -= frames;
            }
        }
    } while (sleepUnlessClosing(deviceId != 0 ? CHECK_INTERVAL : DRAIN_INTERVAL));
    // SDL frees its per-thread data (the error text) only for its own threads.
    SDL_TLSCleanup();
}

void SdlOutputDevice::callback(void* device, uint8_t* stream, int length)
{
    SdlOutputDevice* self = (SdlOutputDevice*)device;
    self->mixer.mix((float*)stream, length / (int)(6 * sizeof(float)));
}
