#pragma once

// Steers one output stream's buffered time to a target by a resampling
// correction: the card's and the sound device's clocks never run at exactly
// the same rate, and the difference, absorbed here as a change of a few
// hundred parts per million in the stream's rate, would otherwise pile up in
// the queue or empty it.
//
// A slow PI controller on the buffered amount, smoothed over about a second:
// it settles within a minute or so, holds the average on the target with no
// lasting error at any constant drift, and moves the correction by at most
// MAX_STEP_PER_SECOND, so the pitch never changes audibly.
class DriftController {
public:
    static constexpr double RATE = 48000.0;
    // The correction stays within ±0.5 %.
    static constexpr double MAX_CORRECTION = 0.005;
    static constexpr double MAX_STEP_PER_SECOND = 0.0002;

    explicit DriftController(double targetFrames);

    // One measurement: what the stream holds before the next push, and the
    // input frames pushed since the previous measurement (the time between
    // them, at the card's rate). Returns the correction, output frames per
    // input frame minus one.
    double update(double bufferedFrames, int elapsedFrames);

    // The stream ran dry (a path switched away and back): the smoothed
    // amount starts afresh; the correction learnt so far stays, since the
    // clocks are the same.
    void restart() { measured = false; }

    double correction() const { return current; }
    double targetFrames() const { return target; }

private:
    double target;
    bool measured = false;
    double smoothed = 0.0;   // frames
    double integral = 0.0;   // the correction's integral part
    double current = 0.0;
};
