#pragma once

// Planes the decoders deliver -> slots of the 5.1 output stream.
//
// The libraries return a 256-frame block as one plane of 256 floats per
// channel, in their own order. The 5.1 stream wants interleaved frames with the
// slots front left, front right, centre, LFE, rear left, rear right.

const int SAMPLES_PER_BLOCK = 256;
const int OUTPUT_CHANNELS = 6;
const int BLOCK_FLOATS = SAMPLES_PER_BLOCK * OUTPUT_CHANNELS;
const int BLOCK_BYTES = BLOCK_FLOATS * 4; // 256 * 4 * 6

// A slot that no plane feeds stays silent.
const int SILENT_PLANE = -1;

// libdca's 5.1 planes are C, L, R, Ls, Rs, LFE.
extern const int dtsSlotPlanes[OUTPUT_CHANNELS];

// liba52's planes depend on the layout it decodes to (the flags a52_frame writes
// back): LFE first when present, then the layout's channels from left to right,
// front before rear. Each channel goes to its own speaker; a single surround
// channel feeds both rear speakers.
void ddSlotPlanes(int a52Flags, int slotPlanes[OUTPUT_CHANNELS]);

// Interleaves one block into frames of six floats, each sample times boost.
void interleave51(const float* planes, const int slotPlanes[OUTPUT_CHANNELS], float boost, float* frames);
