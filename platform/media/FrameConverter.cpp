#include "platform/media/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace {
// The pixel pair step's fixed point: 1 is 1 << STEP_BITS; every factor is
// below 2, so it fits in 16 bits.
const int STEP_BITS = 14;
// Outputs are summed in 1/32 steps in 16 bits: an input times 128 by a
// factor, high half (>> 16), is its part in 1/32 steps. The bases hold the
// offset and the rounding.
const int16_t LUMA_BASE = 16 * 32 + 16;
const int16_t CHROMA_BASE = 128 * 32 + 16;

inline int16_t highHalf(int16_t value, int16_t factor)
{
    return (int16_t)(((int32_t)value * factor) >> 16);
}

inline uint8_t clampByte(int32_t value)
{
    return (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value);
}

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
      configuredScaler(nullptr), configuredColorspace(-1), configuredFullRange(false)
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

void FrameConverter::prepareStep(int sourceColorspace, bool sourceFullRange)
{
    if (step.sourceColorspace == sourceColorspace && step.sourceFullRange == sourceFullRange)
        return;
    step = PairStep();
    step.sourceColorspace = sourceColorspace;
    step.sourceFullRange = sourceFullRange;
    int targetColorspace = swsColorspace(frameHeight);
    step.changes = sourceFullRange || sourceColorspace != targetColorspace;
    if (!step.changes)
        return;
    // Luma and colour differences as fractions of their full swing.
    double lumaScale = sourceFullRange ? 1.0 / 255 : 1.0 / 219;
    double chromaScale = sourceFullRange ? 1.0 / 255 : 1.0 / 224;
    auto weights = [](int colorspace, double* kr, double* kb) {
        bool bt709 = colorspace == SWS_CS_ITU709;
        *kr = bt709 ? 0.2126 : 0.299;
        *kb = bt709 ? 0.0722 : 0.114;
    };
    double krIn, kbIn, krOut, kbOut;
    weights(sourceColorspace, &krIn, &kbIn);
    weights(targetColorspace, &krOut, &kbOut);
    // A colour difference of the source (Pb or Pr) through R'G'B' into the
    // target's luma and colour differences.
    auto through = [&](double pb, double pr, double* y, double* pbOut, double* prOut) {
        double r = 2 * (1 - krIn) * pr;
        double b = 2 * (1 - kbIn) * pb;
        double g = (-krIn * r - kbIn * b) / (1 - krIn - kbIn);
        *y = krOut * r + (1 - krOut - kbOut) * g + kbOut * b;
        *pbOut = (b - *y) / (2 * (1 - kbOut));
        *prOut = (r - *y) / (2 * (1 - krOut));
    };
    const double one = 1 << STEP_BITS;
    double y, pb, pr;
    through(1.0, 0.0, &y, &pb, &pr);
    step.cbToLuma = (int16_t)std::lround(219 * y * chromaScale * one);
    step.cbToCb = (int16_t)std::lround(224 * pb * chromaScale * one);
    step.cbToCr = (int16_t)std::lround(224 * pr * chromaScale * one);
    through(0.0, 1.0, &y, &pb, &pr);
    step.crToLuma = (int16_t)std::lround(219 * y * chromaScale * one);
    step.crToCb = (int16_t)std::lround(224 * pb * chromaScale * one);
    step.crToCr = (int16_t)std::lround(224 * pr * chromaScale * one);
    step.lumaOffset = sourceFullRange ? 0 : 16;
    step.luma = (int16_t)std::lround(219 * lumaScale * one);
}

// Planar 4:2:0 / 4:2:2 and NV12 of the mode's size from BT.601 or BT.709,
// packed into UYVY in one pass. Each row in two loops the compiler turns into
// vector code: the pairs' chroma, then the pixels with their pair's share.
bool FrameConverter::packPlanar(const AVFrame* frame, int format, int sourceColorspace, bool fullRange)
{
    bool nv12 = format == AV_PIX_FMT_NV12;
    bool halfRows = nv12 || format == AV_PIX_FMT_YUV420P;
    if (!halfRows && format != AV_PIX_FMT_YUV422P)
        return false;
    if (sourceColorspace != SWS_CS_ITU601 && sourceColorspace != SWS_CS_ITU709)
        return false;
    prepareStep(sourceColorspace, fullRange);
    int pairs = frameWidth / 2;
    rowCb.resize((size_t)pairs);
    rowCr.resize((size_t)pairs);
    rowLumaShare.resize((size_t)pairs);
    const PairStep s = step;
    int chromaStep = nv12 ? 2 : 1;
    int preparedRow = -1;
    for (int y = 0; y < frameHeight; ++y) {
        int chromaRow = halfRows ? y / 2 : y;
        const uint8_t* luma = frame->data[0] + (ptrdiff_t)y * frame->linesize[0];
        const uint8_t* cb = frame->data[1] + (ptrdiff_t)chromaRow * frame->linesize[1];
        const uint8_t* cr = nv12 ? cb + 1 : frame->data[2] + (ptrdiff_t)chromaRow * frame->linesize[2];
        uint8_t* target = output.data() + (size_t)y * frameWidth * 2;
        if (!s.changes) {
            for (int x = 0; x < pairs; ++x) {
                target[4 * x] = cb[x * chromaStep];
                target[4 * x + 1] = luma[2 * x];
                target[4 * x + 2] = cr[x * chromaStep];
                target[4 * x + 3] = luma[2 * x + 1];
            }
            continue;
        }
        uint8_t* outCb = rowCb.data();
        uint8_t* outCr = rowCr.data();
        int16_t* share = rowLumaShare.data();
        if (chromaRow != preparedRow) {
            for (int x = 0; x < pairs; ++x) {
                int16_t b = (int16_t)((cb[x * chromaStep] - 128) * 128);
                int16_t r = (int16_t)((cr[x * chromaStep] - 128) * 128);
                outCb[x] = clampByte((int16_t)(CHROMA_BASE + highHalf(b, s.cbToCb) + highHalf(r, s.crToCb)) >> 5);
                outCr[x] = clampByte((int16_t)(CHROMA_BASE + highHalf(b, s.cbToCr) + highHalf(r, s.crToCr)) >> 5);
                share[x] = (int16_t)(LUMA_BASE + highHalf(b, s.cbToLuma) + highHalf(r, s.crToLuma));
            }
            preparedRow = chromaRow;
        }
        for (int x = 0; x < pairs; ++x) {
            int16_t y0 = (int16_t)((luma[2 * x] - s.lumaOffset) * 128);
            int16_t y1 = (int16_t)((luma[2 * x + 1] - s.lumaOffset) * 128);
            target[4 * x] = outCb[x];
            target[4 * x + 1] = clampByte((int16_t)(highHalf(y0, s.luma) + share[x]) >> 5);
            target[4 * x + 2] = outCr[x];
            target[4 * x + 3] = clampByte((int16_t)(highHalf(y1, s.luma) + share[x]) >> 5);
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
        packPlanar(frame, sourceFormat, sourceColorspace(frame), fullRange))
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
