#include "platform/media/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace {
// swscale takes the full-range (yuvj) formats as their limited-range twins
// with the range given separately; it warns about them otherwise.
AVPixelFormat withoutJpegRange(AVPixelFormat format, bool* fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

int swsColorspace(int height)
{
    return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

int sourceColorspace(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return swsColorspace(frame->height);  // unstated: what its size usually means
    }
}
}  // namespace

void yuyvToUyvy(const uint8_t* source, uint8_t* target, size_t bytes)
{
    // Eight bytes (two pixel pairs) at a time: Y0 U Y1 V -> U Y0 V Y1.
    size_t words = bytes / 8;
    for (size_t i = 0; i < words; ++i) {
        uint64_t value;
        std::memcpy(&value, source + i * 8, 8);
        value = ((value & 0x00ff00ff00ff00ffull) << 8) | ((value >> 8) & 0x00ff00ff00ff00ffull);
        std::memcpy(target + i * 8, &value, 8);
    }
    for (size_t i = words * 8; i + 1 < bytes; i += 2) {
        target[i] = source[i + 1];
        target[i + 1] = source[i];
    }
}

FrameConverter::FrameConverter(int width, int height)
    : frameWidth(width), frameHeight(height), output((size_t)width * height * 2, 0), scaler(nullptr),
      configuredScaler(nullptr), configuredColorspace(-1), configuredFullRange(false),
      rangeTablesReady(false)
{
    // Black in limited range until the first picture arrives.
    for (size_t i = 0; i < output.size(); i += 2) {
        output[i] = 128;
        output[i + 1] = 16;
    }
}

FrameConverter::~FrameConverter()
{
    sws_freeContext(scaler);
}

const uint8_t* FrameConverter::swapYUYV(const uint8_t* yuyv)
{
    yuyvToUyvy(yuyv, output.data(), output.size());
    return output.data();
}

// Planar 4:2:0 / 4:2:2 and NV12 of the mode's size in the presenter's matrix,
// packed into UYVY in one pass; full range brought to limited range through
// tables on the way. Every other case is libswscale's.
bool FrameConverter::packPlanar(const AVFrame* frame, int format, bool fullRange)
{
    bool nv12 = format == AV_PIX_FMT_NV12;
    bool halfRows = nv12 || format == AV_PIX_FMT_YUV420P;
    if (!halfRows && format != AV_PIX_FMT_YUV422P)
        return false;
    if (fullRange && !rangeTablesReady) {
        for (int i = 0; i < 256; ++i) {
            lumaToLimited[i] = (uint8_t)((i * 219 + 127) / 255 + 16);
            chromaToLimited[i] = (uint8_t)(128 + (int)std::lround((i - 128) * 224.0 / 255.0));
        }
        rangeTablesReady = true;
    }
    int pairs = frameWidth / 2;
    for (int y = 0; y < frameHeight; ++y) {
        int chromaRow = halfRows ? y / 2 : y;
        const uint8_t* luma = frame->data[0] + (ptrdiff_t)y * frame->linesize[0];
        const uint8_t* cb = frame->data[1] + (ptrdiff_t)chromaRow * frame->linesize[1];
        const uint8_t* cr = nv12 ? cb + 1 : frame->data[2] + (ptrdiff_t)chromaRow * frame->linesize[2];
        int chromaStep = nv12 ? 2 : 1;
        uint8_t* target = output.data() + (size_t)y * frameWidth * 2;
        if (fullRange) {
            for (int x = 0; x < pairs; ++x) {
                target[4 * x] = chromaToLimited[cb[x * chromaStep]];
                target[4 * x + 1] = lumaToLimited[luma[2 * x]];
                target[4 * x + 2] = chromaToLimited[cr[x * chromaStep]];
                target[4 * x + 3] = lumaToLimited[luma[2 * x + 1]];
            }
        } else {
            for (int x = 0; x < pairs; ++x) {
                target[4 * x] = cb[x * chromaStep];
                target[4 * x + 1] = luma[2 * x];
                target[4 * x + 2] = cr[x * chromaStep];
                target[4 * x + 3] = luma[2 * x + 1];
            }
        }
    }
    return true;
}

const uint8_t* FrameConverter::convert(const AVFrame* frame)
{
    AVPixelFormat format = (AVPixelFormat)frame->format;
    int rowBytes = frameWidth * 2;
    if (frame->width == frameWidth && frame->height == frameHeight &&
        (format == AV_PIX_FMT_UYVY422 || format == AV_PIX_FMT_YUYV422)) {
        for (int y = 0; y < frameHeight; ++y) {
            const uint8_t* row = frame->data[0] + (ptrdiff_t)y * frame->linesize[0];
            if (format == AV_PIX_FMT_UYVY422)
                std::memcpy(output.data() + (size_t)y * rowBytes, row, (size_t)rowBytes);
            else
                yuyvToUyvy(row, output.data() + (size_t)y * rowBytes, (size_t)rowBytes);
        }
        return output.data();
    }

    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    AVPixelFormat sourceFormat = withoutJpegRange(format, &fullRange);
    if (frame->width == frameWidth && frame->height == frameHeight &&
        sourceColorspace(frame) == swsColorspace(frameHeight) && packPlanar(frame, sourceFormat, fullRange))
        return output.data();
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, sourceFormat, frameWidth, frameHeight,
                                  AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler)
        return nullptr;
    // Source matrix and range in, the presenter's matrix and limited range out;
    // set again only when the scaler or the source's colours change.
    int colorspace = sourceColorspace(frame);
    if (scaler != configuredScaler || colorspace != configuredColorspace || fullRange != configuredFullRange) {
        sws_setColorspaceDetails(scaler, sws_getCoefficients(colorspace), fullRange ? 1 : 0,
                                 sws_getCoefficients(swsColorspace(frameHeight)), 0, 0, 1 << 16, 1 << 16);
        configuredScaler = scaler;
        configuredColorspace = colorspace;
        configuredFullRange = fullRange;
    }
    uint8_t* targets[4] = { output.data(), nullptr, nullptr, nullptr };
    int targetStrides[4] = { rowBytes, 0, 0, 0 };
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, targets, targetStrides);
    return output.data();
}
