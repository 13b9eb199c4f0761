// The drift controller alone: its correction never leaves ±0.5 % and never
// moves faster than its step limit, whatever it measures.
#include "audio/DriftController.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(DriftController, CorrectionStaysInItsRangeAndMovesSmoothly)
{
    struct Case {
        const char* name;
        double buffered;  // frames, against a target of 2500
    } cases[] = {
        { "far too much buffered", 48000 },
        { "nothing buffered", 0 },
        { "on target", 2500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriftController controller(2500);
        double previous = controller.update(c.buffered, 800);
        double largestStep = 0.0, largest = 0.0;
        for (int i = 0; i < 60 * 120; ++i) {  // two minutes of 800-frame packets
            double correction = controller.update(c.buffered, 800);
            largestStep = std::fmax(largestStep, std::fabs(correction - previous));
            largest = std::fmax(largest, std::fabs(correction));
            previous = correction;
        }
        EXPECT_LE(largest, DriftController::MAX_CORRECTION);
        EXPECT_LE(largestStep, DriftController::MAX_STEP_PER_SECOND * 800 / 48000 * 1.0001);
        double expected = c.buffered > 2500 ? -DriftController::MAX_CORRECTION
                          : c.buffered < 2500 ? DriftController::MAX_CORRECTION : 0.0;
        EXPECT_DOUBLE_EQ(expected, previous);
    }
}
