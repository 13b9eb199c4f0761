#include "platform/bass/SdlOutputDevice.h"

#include "platform/bass/StreamMixer.h"

#include <SDL.h>

SdlOutputDevice::SdlOutputDevice(StreamMixer& mixer) : mixer(mixer) {}

SdlOutputDevice::~SdlOutputDevice()
{
    close();
}

bool SdlOutputDevice::open()
{
    // Termination signals are Vexa's to handle, not turned into SDL events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
        close();
        return false;
    }
    SDL_PauseAudioDevice(deviceId, 0);
    return true;
}

void SdlOutputDevice::close()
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

void SdlOutputDevice::callback(void* device, uint8_t* stream, int length)
{
    SdlOutputDevice* self = (SdlOutputDevice*)device;
    self->mixer.mix((float*)stream, length / (int)(6 * sizeof(float)));
}
