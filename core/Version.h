#pragma once

// Written by the build (cmake/WriteVersion.cmake).
extern const char* const vexaVersion;  // the project's version
extern const char* const vexaCommit;   // git commit built from; empty when unknown
