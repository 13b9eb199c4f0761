#pragma once

// Told, on the capture driver's thread, when the capture callback starts and
// when a frame is dropped because newer ones wait behind it. The program's
// frame statistics listen; the capture knows nothing more of them.
class CardTimingListener {
public:
    virtual void callbackEntered() = 0;
    virtual void droppedInCardQueue() = 0;

protected:
    ~CardTimingListener() = default;
};
