#pragma once

#include <GL/glew.h>
#include <cstdint>

// GPU time of the frame path's passes from timestamp queries, for the
// statistics overlay. It measures only while enabled. A frame's timestamps
// are read when its slot comes round again, FRAMES_IN_FLIGHT frames later,
// and only if the GPU has them by then: measuring never waits on the GPU.
// Main thread, inside the GL context.
class PassTimer {
public:
    enum Pass { UPLOAD, CONVERSION, ANTI_ALIASING, FILTERS, SCALING, OVERLAY, PASS_COUNT };
    static const char* passName(Pass pass);

    PassTimer() {}
    ~PassTimer() {}

    // Off: nothing is measured, what was pending is forgotten.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }
    // Whether the context has timestamp queries (checked when first enabled).
    bool isSupported() const { return supported; }

    // A pass starts; the one before it in this frame ends here.
    void passStarts(Pass pass);
    // The frame's last pass ends.
    void frameEnds();

    struct Totals {
        double milliseconds[PASS_COUNT] = {};
        uint64_t frames[PASS_COUNT] = {};
    };
    // The sums read since the last call; starts them over.
    Totals takeTotals();

    // Before the context goes away.
    void release();

private:
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    enum { FRAMES_IN_FLIGHT = 4, MARKS = PASS_COUNT + 1 };
    struct Frame {
        GLuint queries[MARKS] = {};
        int passes[MARKS] = {};  // the pass each mark starts; PASS_COUNT for the end
        int marks = 0;
        bool complete = false;   // ended, waiting to be read
    };
    void collect(Frame& frame);
    void forget();

    Frame slots[FRAMES_IN_FLIGHT];
    int current = 0;
    bool enabled = false;
    bool checked = false, supported = false, created = false;
    Totals totals;
};
