#pragma once

// Receives every delivered audio packet on the capture driver's thread:
// sampleFrameCount stereo frames, left/right interleaved 16-bit samples. The
// samples are valid only during the call and may be changed in place.
class AudioListener {
public:
    virtual void audioArrived(int sampleFrameCount, short* samples) = 0;
    virtual ~AudioListener() = default;
};
