#pragma once

#include "present/MessageOverlay.h"

// The overlay the code under test shows its messages on: one for the whole
// test program, as the program has one, so a test reads what it said.
MessageOverlay& testMessages();
