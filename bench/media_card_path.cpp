// What the media card adds between a packet's arrival and the frame's
// hand-over to the capture callback, at 1080p: for UYVY and YUYV (one copy at
// most) and for MJPEG and H.264, where the decoder's own time is measured
// beside it by a twin decoder and the card's share is the rest (conversion to
// UYVY and hand-over).
// The sources are made with the ffmpeg command into a temporary directory.
//
// Prints per format: p50, p99 and max of the whole path, of the decoder alone,
// and of the card's share, in milliseconds.

#include "platform/CaptureModes.h"
#include "platform/media/MediaCard.h"
#include "platform/media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TimingCallback : public IDeckLinkInputCallback {
public:
    double handedOverAt = 0.0;
    HRESULT QueryInterface(REFIID, void** object) override { *object = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents, IDeckLinkDisplayMode*,
                                    BMDDetectedVideoInputFormatFlags) override { return S_OK; }
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket*) override
    {
        if (frame)
            handedOverAt = nowMs();
        return S_OK;
    }
};

std::string loadAverage()
{
    char text[128] = "?\n";
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof(text), file))
            std::snprintf(text, sizeof(text), "?\n");
        std::fclose(file);
    }
    return text;
}

struct Figures {
    double p50, p99, max;
};

Figures figuresOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return { 0, 0, 0 };
    return { values[values.size() / 2], values[(size_t)(values.size() * 0.99)], values.back() };
}

struct Format {
    const char* name;
    const char* ffmpegArguments;
    const char* file;
};
}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    char pattern[] = "/tmp/vexa_media_bench_XXXXXX";
    std::string dir = mkdtemp(pattern);
    const Format formats[] = {
        { "UYVY", "-pix_fmt uyvy422 -c:v rawvideo -f nut", "uyvy.nut" },
        { "YUYV", "-pix_fmt yuyv422 -c:v rawvideo -f nut", "yuyv.nut" },
        { "MJPEG", "-pix_fmt yuvj422p -c:v mjpeg -q:v 3 -f avi", "mjpeg.avi" },
        { "H.264", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -tune zerolatency -g 30 -f mpegts", "h264.ts" },
    };
    std::printf("media card, 1080p, %d rounds of 30 frames; times in ms; load average %s", rounds,
                loadAverage().c_str());
    std::printf("%-6s %27s %27s %27s\n", "", "whole path p50/p99/max", "decoder p50/p99/max", "card's share p50/p99/max");
    const CaptureMode* mode = findCaptureMode(0x48703330);  // 1080p30
    for (const Format& format : formats) {
        std::string path = dir + "/" + format.file;
        std::string command = std::string("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 30 ") +
                              format.ffmpegArguments + " '" + path + "'";
        if (std::system(command.c_str()) != 0) {
            std::printf("%s: could not make the source\n", format.name);
            continue;
        }
        MediaInput input(MediaInputSettings{ path, "", {} }, MediaInput::PICTURE_AND_SOUND);
        input.open();
        std::vector<AVPacket*> packets;
        AVPacket* packet = av_packet_alloc();
        while (input.read(packet) >= 0) {
            if (packet->stream_index == input.videoStreamIndex()) {
                packet->pts = packet->dts = AV_NOPTS_VALUE;  // handed on at once, as from a live source
                packets.push_back(av_packet_clone(packet));
            }
            av_packet_unref(packet);
        }

        // A twin of the card's decoder, set up as the card's (one thread): each
        // packet goes through the card, then at once through the twin, so the
        // decoder's own time is taken beside the whole path's, under the same
        // load of the machine.
        AVCodecContext* twin = nullptr;
        AVFrame* frame = av_frame_alloc();
        bool raw = input.videoDecoder()->codec_id == AV_CODEC_ID_RAWVIDEO;
        if (!raw) {
            const AVCodec* codec = avcodec_find_decoder(input.videoDecoder()->codec_id);
            twin = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(twin, input.context()->streams[input.videoStreamIndex()]->codecpar);
            twin->thread_count = 1;
            avcodec_open2(twin, codec, nullptr);
        }

        MediaCard* card = new MediaCard(input, nullptr, nullptr);
        TimingCallback callback;
        card->EnableVideoInput(mode->displayMode, bmdFormat8BitYUV, bmdVideoInputFlagDefault);
        card->SetCallback(&callback);
        std::vector<double> whole, decoding, share;
        // The card's own log lines (its measured rate) would mix with the table.
        std::fflush(stdout);
        int table = dup(STDOUT_FILENO);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        // Round 0 warms up: the card's buffers are touched for the first
        // time there (a page fault per 4 KiB), which a live source pays once.
        for (int round = 0; round <= rounds; ++round) {
            for (AVPacket* p : packets) {
                callback.handedOverAt = 0.0;
                double arrived = nowMs();
                card->handlePicturePacket(p);
                double path = callback.handedOverAt > 0.0 ? callback.handedOverAt - arrived : -1.0;
                double decoder = 0.0;
                if (twin) {
                    double start = nowMs();
                    avcodec_send_packet(twin, p);
                    while (avcodec_receive_frame(twin, frame) == 0)
                        av_frame_unref(frame);
                    decoder = nowMs() - start;
                }
                if (path < 0.0 || round == 0)
                    continue;
                whole.push_back(path);
                decoding.push_back(decoder);
                share.push_back(std::max(0.0, path - decoder));
            }
        }
        std::fflush(stdout);
        dup2(table, STDOUT_FILENO);
        close(table);
        close(devNull);
        card->Release();

        Figures w = figuresOf(whole), d = figuresOf(decoding), s = figuresOf(share);
        std::printf("%-6s %9.3f %8.3f %8.3f %9.3f %8.3f %8.3f %9.3f %8.3f %8.3f\n", format.name, w.p50, w.p99, w.max,
                    d.p50, d.p99, d.max, s.p50, s.p99, s.max);
        std::fflush(stdout);
        av_frame_free(&frame);
        avcodec_free_context(&twin);
        for (AVPacket* p : packets)
            av_packet_free(&p);
        av_packet_free(&packet);
    }
    std::printf("load average at the end %s", loadAverage().c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
