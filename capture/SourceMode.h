#pragma once

struct CaptureMode;

// The mode that suits the card's signal: the first row of the mode table that
// the first card takes natively; the default mode when it takes none that way
// (or there is no card: opening the capture then says so).
const CaptureMode& nativeModeOfFirstCard();
