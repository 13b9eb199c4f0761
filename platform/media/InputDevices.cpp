/*
 * Lists the picture devices and sound sources that FFmpeg's device layer reports. For each V4L2
 * picture device it also reads the driver's pixel formats and frame sizes through ioctl queries.
 * listInputDevices asks the v4l2, alsa and pulse inputs in that order, and addDevicesOf turns each
 * reported entry into an InputDevice. For picture devices, readVideoFormats opens the node, checks
 * that it captures, and enumerates its formats and then the sizes of each format. A node that
 * cannot be opened is still listed, only without formats.
 */
#include "platform/media/InputDevices.h"

#include "platform/media/FFmpegLibrary.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Scans the table linearly. Two driver codes, MJPEG and JPEG, both map to "mjpeg", since FFmpeg
// reads them through the same input format.
std::string ffmpegNameOfV4l2Format(uint32_t fourcc)
{
    // The codes FFmpeg's V4L2 input reads, by the names its input_format takes.
    static const struct {
        uint32_t fourcc;
        const char* name;
    } known[] = {
        { V4L2_PIX_FMT_YUYV, "yuyv422" },    { V4L2_PIX_FMT_UYVY, "uyvy422" },
        { V4L2_PIX_FMT_NV12, "nv12" },       { V4L2_PIX_FMT_YUV420, "yuv420p" },
        { V4L2_PIX_FMT_YUV422P, "yuv422p" }, { V4L2_PIX_FMT_YUV411P, "yuv411p" },
        { V4L2_PIX_FMT_RGB24, "rgb24" },     { V4L2_PIX_FMT_BGR24, "bgr24" },
        { V4L2_PIX_FMT_GREY, "gray" },       { V4L2_PIX_FMT_Y16, "gray16le" },
        { V4L2_PIX_FMT_MJPEG, "mjpeg" },     { V4L2_PIX_FMT_JPEG, "mjpeg" },
        { V4L2_PIX_FMT_H264, "h264" },
    };
    for (const auto& entry : known) {
        if (entry.fourcc == fourcc)
            return entry.name;
    }
    // An empty name means FFmpeg has no input_format for this code; the caller still lists the
    // format by its fourcc and description.
    return "";
}

// V4L2 packs the first character in the low byte, so the shifts go from 0 upward. Any byte that is
// not printable ASCII above space becomes '.', so the result is always four characters.
static std::string fourccText(uint32_t fourcc)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        char c = (char)((fourcc >> shift) & 0xff);
        text += (c > ' ' && c < 127) ? c : '.';
    }
    return text;
}

// Repeats the ioctl when a signal interrupts it with EINTR, so a signal does not end an
// enumeration loop early.
static int retryingIoctl(int descriptor, unsigned long request, void* argument)
{
    int result;
    do {
        result = ioctl(descriptor, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

static std::string sizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Enumerates index by index until the ioctl fails. Discrete sizes are appended in the driver's
// order. A stepwise or continuous entry adds only its largest size, records the whole span and
// stops the loop. Example: a span from 160x120 to 1920x1080 gives the size "1920x1080" and the
// range "160x120 to 1920x1080".
static void readFrameSizes(int descriptor, VideoDeviceFormat* format, uint32_t fourcc)
{
    v4l2_frmsizeenum size = {};
    size.pixel_format = fourcc;
    for (size.index = 0; retryingIoctl(descriptor, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            format->sizes.push_back(sizeText(size.discrete.width, size.discrete.height));
        } else {
            // A range comes as one entry; the largest size is the one to offer.
            format->sizes.push_back(sizeText(size.stepwise.max_width, size.stepwise.max_height));
            format->sizeRange = sizeText(size.stepwise.min_width, size.stepwise.min_height) + " to " +
                                sizeText(size.stepwise.max_width, size.stepwise.max_height);
            break;
        }
    }
}

// Only a device that captures pictures is kept: a UVC camera's metadata node,
// a codec or an output device opens but shows nothing.
static bool readVideoFormats(const std::string& path, std::vector<VideoDeviceFormat>* formats)
{
    // The descriptor is used only for queries and is closed below on every path that opened it.
    int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return true;  // listed as FFmpeg sees it, without formats
    v4l2_capability capability = {};
    bool capturing = true;
    // If the capability query fails, capturing stays true and the formats are still enumerated.
    if (retryingIoctl(descriptor, VIDIOC_QUERYCAP, &capability) == 0) {
        // When DEVICE_CAPS is set, device_caps describes this node alone, while capabilities
        // covers the whole physical device, so the node's own flags decide.
        uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
        capturing = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
    }
    if (capturing) {
        v4l2_fmtdesc description = {};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (description.index = 0; retryingIoctl(descriptor, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
            VideoDeviceFormat format;
            format.name = ffmpegNameOfV4l2Format(description.pixelformat);
            format.fourcc = fourccText(description.pixelformat);
            // The driver's description is a fixed array that need not end in a null byte, so its
            // length is bounded by the array size.
            format.description = std::string((const char*)description.description,
                                             strnlen((const char*)description.description, sizeof(description.description)));
            readFrameSizes(descriptor, &format, description.pixelformat);
            formats->push_back(format);
        }
    }
    close(descriptor);
    // False drops the device from the list; true keeps it, with or without formats.
    return capturing;
}

// A format name FFmpeg does not know, or a listing call that fails, adds no devices. The list is
// freed after the loop either way.
static void addDevicesOf(const char* formatName, bool sound, std::vector<InputDevice>* devices)
{
    const AVInputFormat* format = av_find_input_format(formatName);
    if (!format)
        return;
    AVDeviceInfoList* list = nullptr;
    if (avdevice_list_input_sources(format, nullptr, nullptr, &list) >= 0 && list) {
        for (int i = 0; i < list->nb_devices; ++i) {
            const AVDeviceInfo* info = list->devices[i];
            InputDevice device;
            device.format = formatName;
            device.url = info->device_name ? info->device_name : "";
            device.description = info->device_description ? info->device_description : "";
            device.sound = sound;
            // ALSA's "null" discards and gives silence: no source.
            if (device.url.empty() || (std::strcmp(formatName, "alsa") == 0 && device.url == "null"))
                continue;
            // Sound devices skip the ioctl queries; picture devices whose node does not capture
            // are left out.
            if (!sound && !readVideoFormats(device.url, &device.videoFormats))
                continue;
            devices->push_back(device);
        }
    }
    avdevice_free_list_devices(&list);
}

std::vector<InputDevice> listInputDevices()
{
    // Registers the device layer before the lookups below. The call order puts picture devices
    // ahead of sound sources in the result.
    initFFmpeg();
    std::vector<InputDevice> devices;
    addDevicesOf("v4l2", false, &devices);
    addDevicesOf("alsa", true, &devices);
    addDevicesOf("pulse", true, &devices);
    return devices;
}
