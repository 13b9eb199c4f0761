#pragma once

// The one way out. Closing the window, the exit action, a termination signal
// and a fatal error on the card's thread all ask here; the render loop sees
// the request and returns, and main tears down in order and returns the
// status. Nothing else ends the process.
//
// requestEnd may be called from any thread and from a signal handler. The
// first request ends the run; a later failure (non-zero) replaces a zero status.
void requestEnd(int status);
bool endRequested();
int endStatus();  // 0 until something asks to end
