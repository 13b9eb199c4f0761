// The DTS packet path: one decoder fed the input's packets in order, so a
// frame split over packets and the search for a new stream are exercised.

#include "audio/DTSDecoder.h"
#include "packet_input.h"
#include "recording_output.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    RecordingOutput output;
    DTSDecoder decoder(output);
    PacketReader reader(data, size);
    std::vector<short> packet;
    int frameCount;
    while (reader.next(packet, frameCount))
        decoder.decodeDTS(frameCount, reinterpret_cast<const unsigned char*>(packet.data()));
    return 0;
}
