#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

struct AVPacket;

// The packets of a live source between the thread that reads them and the
// card's thread that decodes them, so the card can see whether newer pictures
// wait behind the one in hand and keep only the newest.
//
// A picture packet with a newer key picture queued behind it is passed over
// without decoding: decoding starts again at the key picture, and older
// pictures would only be dropped. Sound packets are all kept.
class PacketQueue {
public:
    // Far more than a live source ever holds back; beyond it the oldest goes.
    static const size_t MAX_PACKETS = 1000;

    PacketQueue();
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Empty, waiting for the packets of an input whose picture is stream
    // `pictureStream`.
    void reset(int pictureStream);

    // Reader's thread: takes the packet's data (the packet is left blank).
    void push(AVPacket* packet);
    // Reader's thread: its last read failed with `errorCode`; no packets follow.
    void finish(int errorCode);
    // Any thread: pop() waits no longer.
    void stop();

    // Card's thread: waits for the next packet and moves it into `packet`.
    // `passedOver` counts the picture packets left out before it. False at the
    // reader's end (`errorCode` set to its error) or on stop (`errorCode` 0).
    bool pop(AVPacket* packet, int* errorCode, int* passedOver);

    // Picture packets waiting, not counting one already popped.
    int picturesWaiting() const { return pictures.load(std::memory_order_acquire); }

private:
    struct Entry {
        AVPacket* packet;
        bool picture;
        bool key;
    };

    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Entry> entries;
    int pictureStream;
    int keyPictures;   // key picture packets among the entries
    std::atomic<int> pictures;
    bool finished;
    int finishCode;
    bool stopped;

    void dropFront();  // under the mutex
};
