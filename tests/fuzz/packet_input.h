#pragma once

// Cuts a fuzz input into the packets a card delivers. Each packet is a 2-byte
// little-endian length prefix, taken modulo 1921 as the sample frame count
// (0..1920), followed by that many frames of 4 bytes. The last packet keeps
// only the whole frames the input still has. Every packet is copied into a
// heap block of exactly its size so that a read past its end is caught.

#include <cstddef>
#include <cstring>
#include <vector>

const int MAX_PACKET_FRAMES = 1920;

struct PacketReader {
    const unsigned char* data;
    size_t size;
    size_t pos = 0;

    PacketReader(const unsigned char* data, size_t size) : data(data), size(size) {}

    // False when no prefix is left. frameCount may be 0.
    bool next(std::vector<short>& packet, int& frameCount)
    {
        if (size - pos < 2)
            return false;
        frameCount = (data[pos] | data[pos + 1] << 8) % (MAX_PACKET_FRAMES + 1);
        pos += 2;
        size_t available = (size - pos) / 4;
        if ((size_t)frameCount > available)
            frameCount = (int)available;
        packet.assign((size_t)frameCount * 2, 0);
        packet.shrink_to_fit();
        if (frameCount > 0)
            std::memcpy(packet.data(), data + pos, (size_t)frameCount * 4);
        pos += (size_t)frameCount * 4;
        return true;
    }
};
