/*
 * Holds the packets read from a live source until the card's thread decodes them, and drops
 * picture packets that a newer key picture makes needless. push, finish and stop run on the
 * reader's or any thread, and pop on the decoding thread; all of them share the deque under one
 * mutex and wake the waiter through one condition variable. The counters keyPictures and pictures
 * follow every insertion and removal, so pop can tell in constant time whether a key picture waits
 * further back. The atomic pictures lets picturesWaiting read the count without the lock.
 */
#include "platform/media/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

PacketQueue::PacketQueue()
    : pictureStream(-1), keyPictures(0), pictures(0), finished(false), finishCode(0), stopped(false)
{
}

PacketQueue::~PacketQueue()
{
    // The lock covers dropFront, which expects the mutex held.
    std::lock_guard<std::mutex> lock(mutex);
    while (!entries.empty())
        dropFront();
}

void PacketQueue::reset(int stream)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Clears leftovers and the finish and stop flags, so the queue can serve a new input after a
    // stop or an end.
    while (!entries.empty())
        dropFront();
    pictureStream = stream;
    finished = false;
    finishCode = 0;
    stopped = false;
}

// Only dropFront, pop and reset remove entries, and each keeps keyPictures and pictures in step
// with the deque.
void PacketQueue::dropFront()
{
    Entry& front = entries.front();
    if (front.picture) {
        pictures.fetch_sub(1, std::memory_order_acq_rel);
        if (front.key)
            --keyPictures;
    }
    av_packet_free(&front.packet);
    entries.pop_front();
}

void PacketQueue::push(AVPacket* packet)
{
    // If the allocation fails, the packet keeps its data and nothing is queued.
    AVPacket* held = av_packet_alloc();
    if (!held)
        return;
    av_packet_move_ref(held, packet);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A full queue loses its oldest entry, whether picture or sound.
        if (entries.size() >= MAX_PACKETS)
            dropFront();
        Entry entry{ held, held->stream_index == pictureStream, (held->flags & AV_PKT_FLAG_KEY) != 0 };
        entries.push_back(entry);
        if (entry.picture) {
            pictures.fetch_add(1, std::memory_order_acq_rel);
            if (entry.key)
                ++keyPictures;
        }
    }
    // Notified after the lock is released, so the woken thread does not block on the mutex at
    // once.
    arrived.notify_one();
}

void PacketQueue::finish(int errorCode)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finishCode = errorCode;
    }
    // notify_one, while stop() uses notify_all so every waiting pop returns.
    arrived.notify_one();
}

void PacketQueue::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
    }
    arrived.notify_all();
}

bool PacketQueue::pop(AVPacket* packet, int* errorCode, int* passedOver)
{
    *errorCode = 0;
    *passedOver = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (stopped)
            return false;
        // Pictures that a newer key picture makes needless.
        while (!entries.empty() && entries.front().picture &&
               keyPictures > (entries.front().key ? 1 : 0)) {
            dropFront();
            ++*passedOver;
        }
        if (!entries.empty())
            break;
        // Queued packets are still delivered after finish(); the error only comes once the queue
        // is empty.
        if (finished) {
            *errorCode = finishCode;
            return false;
        }
        arrived.wait(lock);
    }
    Entry front = entries.front();
    entries.pop_front();
    if (front.picture) {
        pictures.fetch_sub(1, std::memory_order_acq_rel);
        if (front.key)
            --keyPictures;
    }
    // The holder is emptied into the caller's packet and then freed.
    av_packet_move_ref(packet, front.packet);
    av_packet_free(&front.packet);
    return true;
}
