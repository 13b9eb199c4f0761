/*
 * Builds the -list-inputs text from a device list: sound sources and video devices are written
 * into separate sections. Each device appears as a '#' line naming it, followed by argument lines.
 * shellArgument quotes each argument so a line can be pasted into a shell, and commentText keeps
 * driver-supplied text from breaking out of its comment line.
 */
#include "app/InputList.h"

// Arguments quoted for a shell when a device's name holds anything beyond the
// characters device names usually have; names come from drivers and servers.
static std::string shellArgument(const std::string& argument)
{
    // An empty argument counts as not plain, so it comes out as ''.
    bool plain = !argument.empty();
    for (char c : argument) {
        bool ordinary = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string("_./:=,@+-").find(c) != std::string::npos;
        plain = plain && ordinary;
    }
    if (plain)
        return argument;
    std::string quoted = "'";
    for (char c : argument)
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Descriptions go on one comment line whatever the driver put in them.
static std::string commentText(const std::string& text)
{
    std::string printable;
    for (unsigned char c : text)
        printable += (c < ' ' || c == 127) ? ' ' : (char)c;
    return printable;
}

static void addVideoDevice(const InputDevice& device, std::string* text)
{
    std::string base = shellArgument("-input=" + device.url) + " " + shellArgument("-input-format=" + device.format);
    *text += "# " + commentText(device.description.empty() ? device.url : device.description) + "\n";
    *text += base + "\n";
    for (const VideoDeviceFormat& format : device.videoFormats) {
        // A format without an FFmpeg name gets only a comment line, no arguments.
        if (format.name.empty()) {
            *text += "#   " + commentText(format.fourcc + " (" + format.description + ")") +
                     ": a format FFmpeg's v4l2 input does not read\n";
            continue;
        }
        if (!format.sizeRange.empty())
            *text += "#   " + commentText(format.description) + ": any size from " + format.sizeRange + "\n";
        std::string withFormat = base + " " + shellArgument("-input-option=input_format=" + format.name);
        // A format with no listed sizes still gets one line with just input_format; otherwise each
        // size gets its own line.
        if (format.sizes.empty())
            *text += withFormat + "\n";
        for (const std::string& size : format.sizes)
            *text += withFormat + " " + shellArgument("-input-option=video_size=" + size) + "\n";
    }
}

static void addSoundSource(const InputDevice& device, std::string* text)
{
    *text += "# " + commentText(device.format + ": " + (device.description.empty() ? device.url : device.description)) + "\n";
    *text += shellArgument("-audio-input=" + device.url) + " " + shellArgument("-audio-input-format=" + device.format) + "\n";
}

std::string inputListText(const std::vector<InputDevice>& devices)
{
    std::string video, sound;
    for (const InputDevice& device : devices) {
        if (device.sound)
            addSoundSource(device, &sound);
        else
            addVideoDevice(device, &video);
    }
    if (video.empty() && sound.empty())
        return "No capture devices or sound sources found.\n";
    std::string text;
    text += video.empty() ? "# No capture devices found.\n" : "# Capture devices\n" + video;
    text += sound.empty() ? "# No sound sources found.\n" : "# Sound sources, added to a capture device's -input\n" + sound;
    return text;
}
