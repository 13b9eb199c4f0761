/*
 * Maps the planes a decoder returns onto the six slots of the 5.1 stream and interleaves one
 * 256-frame block. ddSlotPlanes builds a slot-to-plane table from the layout flags liba52 reports,
 * while DTS uses the fixed dtsSlotPlanes table. interleave51 then reads each slot's plane through
 * that table, scales it by boost and writes it into six-float frames.
 */
#include "audio/ChannelMapping.h"

#include <stdint.h>
extern "C" {
#include <a52dec/a52.h>
}

// Slot indices in the 5.1 stream's frame order; they index slotPlanes.
enum { FL, FR, C, LFE, RL, RR };

// Indexed by slot: front left reads plane 1, centre plane 0, LFE plane 5.
const int dtsSlotPlanes[OUTPUT_CHANNELS] = { 1, 2, 0, 5, 3, 4 };

void ddSlotPlanes(int a52Flags, int slotPlanes[OUTPUT_CHANNELS])
{
    for (int slot = 0; slot < OUTPUT_CHANNELS; ++slot)
        slotPlanes[slot] = SILENT_PLANE;

    // Index of the first non-LFE plane, which moves to 1 when the LFE takes plane 0.
    int first = 0;
    if (a52Flags & A52_LFE) {
        slotPlanes[LFE] = 0;
        first = 1;
    }

    // Example: 3F2R with LFE gives FL=1, C=2, FR=3, RL=4, RR=5.
    switch (a52Flags & A52_CHANNEL_MASK) {
    case A52_CHANNEL: // two independent mono programmes
    case A52_STEREO:
    case A52_DOLBY:
        slotPlanes[FL] = first;
        slotPlanes[FR] = first + 1;
        break;
    case A52_MONO:
    case A52_CHANNEL1:
    case A52_CHANNEL2:
        slotPlanes[C] = first;
        break;
    case A52_3F:
        slotPlanes[FL] = first;
        slotPlanes[C] = first + 1;
        slotPlanes[FR] = first + 2;
        break;
    case A52_2F1R:
        slotPlanes[FL] = first;
        slotPlanes[FR] = first + 1;
        slotPlanes[RL] = slotPlanes[RR] = first + 2;
        break;
    case A52_3F1R:
        slotPlanes[FL] = first;
        slotPlanes[C] = first + 1;
        slotPlanes[FR] = first + 2;
        slotPlanes[RL] = slotPlanes[RR] = first + 3;
        break;
    case A52_2F2R:
        slotPlanes[FL] = first;
        slotPlanes[FR] = first + 1;
        slotPlanes[RL] = first + 2;
        slotPlanes[RR] = first + 3;
        break;
    case A52_3F2R:
        slotPlanes[FL] = first;
        slotPlanes[C] = first + 1;
        slotPlanes[FR] = first + 2;
        slotPlanes[RL] = first + 3;
        slotPlanes[RR] = first + 4;
        break;
    // An unlisted layout leaves every slot silent except the LFE, if flagged.
    default:
        break;
    }
}

void interleave51(const float* planes, const int slotPlanes[OUTPUT_CHANNELS], float boost, float* frames)
{
    for (int slot = 0; slot < OUTPUT_CHANNELS; ++slot) {
        // out steps by OUTPUT_CHANNELS, so each slot fills its own column; frames must hold
        // BLOCK_FLOATS floats.
        float* out = frames + slot;
        if (slotPlanes[slot] == SILENT_PLANE) {
            for (int i = 0; i < SAMPLES_PER_BLOCK; ++i)
                out[i * OUTPUT_CHANNELS] = 0.0f;
            continue;
        }
        // planes must hold SAMPLES_PER_BLOCK floats for every plane index the table names.
        const float* plane = planes + slotPlanes[slot] * SAMPLES_PER_BLOCK;
        for (int i = 0; i < SAMPLES_PER_BLOCK; ++i)
            out[i * OUTPUT_CHANNELS] = plane[i] * boost;
    }
}
