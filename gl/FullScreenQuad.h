#pragma once

// One quad over the whole current viewport, texture coordinate (0, 0) at its lower left.
void drawFullScreenQuad();
