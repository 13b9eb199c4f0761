#include "audio/DriftController.h"

#include <algorithm>

// Time constant of the smoothing, in seconds: the device takes sound in
// blocks and the decoders push whole frames, so single measurements jump by
// several milliseconds.
static const double SMOOTHING_SECONDS = 1.0;
// Proportional gain, correction per second of error: an error of 10 ms asks
// for 500 ppm. The integral gain makes the loop critically damped.
static const double PROPORTIONAL_GAIN = 0.05;
static const double INTEGRAL_GAIN = PROPORTIONAL_GAIN * PROPORTIONAL_GAIN / 4.0;

DriftController::DriftController(double targetFrames) : target(targetFrames) {}

double DriftController::update(double bufferedFrames, int elapsedFrames)
{
    if (!measured) {
        smoothed = bufferedFrames;
        measured = true;
        return current;
    }
    double seconds = elapsedFrames / RATE;
    smoothed += (bufferedFrames - smoothed) * (seconds / (SMOOTHING_SECONDS + seconds));
    double error = (smoothed - target) / RATE;  // seconds too much

    double proportional = -PROPORTIONAL_GAIN * error;
    double integralStep = -INTEGRAL_GAIN * error * seconds;
    // No winding up while the correction is held at its bound.
    bool pushingOutward = (current >= MAX_CORRECTION && integralStep > 0) || (current <= -MAX_CORRECTION && integralStep < 0);
    if (!pushingOutward)
        integral = std::clamp(integral + integralStep, -MAX_CORRECTION, MAX_CORRECTION);

    double wanted = std::clamp(proportional + integral, -MAX_CORRECTION, MAX_CORRECTION);
    double maxStep = MAX_STEP_PER_SECOND * seconds;
    current += std::clamp(wanted - current, -maxStep, maxStep);
    return current;
}
