// The one place that prepares FFmpeg's libraries for Vexa: devices registered,
// FFmpeg's own log routed into Vexa's warning lines without flooding them.
#pragma once

#include <string>

// Safe to call more than once and from any thread; the first call does the work.
void initFFmpeg();

// FFmpeg's own text for an error code (av_strerror).
std::string ffmpegErrorText(int errorCode);
