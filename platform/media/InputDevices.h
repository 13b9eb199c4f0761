// The capture devices and sound sources FFmpeg's device layer can open, for
// -list-inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One picture format a V4L2 device offers.
struct VideoDeviceFormat {
    std::string name;         // FFmpeg's name for input_format ("yuyv422", "mjpeg"); empty: FFmpeg has none
    std::string fourcc;       // the driver's code ("YUYV")
    std::string description;  // the driver's text ("YUYV 4:2:2")
    std::vector<std::string> sizes;  // "1920x1080", as video_size takes them; the driver's order
    std::string sizeRange;    // a device that takes any size in a range: "160x120 to 1920x1080"
};

struct InputDevice {
    std::string format;       // FFmpeg's input format: "v4l2", "alsa", "pulse"
    std::string url;          // what -input= / -audio-input= takes
    std::string description;  // the device's own name, as its driver gives it
    bool sound;               // a sound source, else a picture device
    std::vector<VideoDeviceFormat> videoFormats;  // picture devices whose driver says
};

// Asks FFmpeg's V4L2, ALSA and PulseAudio inputs for their devices, and each
// V4L2 capture device for its formats and sizes. Picture devices first. A
// device layer that cannot answer (no sound server) adds nothing.
std::vector<InputDevice> listInputDevices();

// FFmpeg's input_format name for a V4L2 pixel format code; empty when FFmpeg's
// V4L2 input does not read it.
std::string ffmpegNameOfV4l2Format(uint32_t fourcc);
