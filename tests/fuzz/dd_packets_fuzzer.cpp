// The Dolby Digital packet path: one decoder fed the input's packets in order,
// so the queue carries partial frames across packets.

#include "audio/DDDecoder.h"
#include "packet_input.h"
#include "recording_output.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    RecordingOutput output;
    DDDecoder decoder(output);
    PacketReader reader(data, size);
    std::vector<short> packet;
    int frameCount;
    while (reader.next(packet, frameCount)) {
        if (!decoder.decodeDD(frameCount, packet.data()))
            std::abort(); // every packet is consumed
    }
    return 0;
}
