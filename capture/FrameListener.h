#pragma once

// Receives every delivered frame on the capture driver's thread. The bytes
// (UYVY, width x 2 bytes per row) are valid only during the call.
class FrameListener {
public:
    virtual void frameArrived(const void* frameBytes) = 0;
    virtual ~FrameListener() = default;
};
