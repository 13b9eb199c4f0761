/*
 * Records a GPU timestamp at each pass start and at frame end into one of FRAMES_IN_FLIGHT slots,
 * and reads a slot's timestamps only when passStarts comes back to that slot. Differences between
 * consecutive timestamps become each pass's milliseconds in the running totals, which takeTotals
 * hands out and resets.
 */
#include "present/PassTimer.h"

const char* PassTimer::passName(Pass pass)
{
    static const char* const names[PASS_COUNT] = { "upload", "conversion", "AA", "filters", "scaling", "overlay" };
    // Any value outside the enum, PASS_COUNT included, gets the name "?".
    return pass >= 0 && pass < PASS_COUNT ? names[pass] : "?";
}

void PassTimer::setEnabled(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    forget();
    totals = Totals();
    if (enabled && !checked) {
        checked = true;
        supported = GLEW_ARB_timer_query != 0;
    }
}

void PassTimer::forget()
{
    for (Frame& frame : slots) {
        frame.marks = 0;
        frame.complete = false;
    }
    current = 0;
}

void PassTimer::passStarts(Pass pass)
{
    if (!enabled || !supported)
        return;
    // Queries are made on the first measured pass, MARKS per slot, and release deletes them.
    if (!created) {
        for (Frame& frame : slots)
            glGenQueries(MARKS, frame.queries);
        created = true;
    }
    Frame& frame = slots[current];
    if (frame.complete)
        collect(frame);
    // A frame takes at most PASS_COUNT starts, which leaves the last query for frameEnds.
    if (frame.marks >= MARKS - 1)
        return;  // room is kept for the end
    glQueryCounter(frame.queries[frame.marks], GL_TIMESTAMP);
    frame.passes[frame.marks] = pass;
    frame.marks++;
}

void PassTimer::frameEnds()
{
    if (!enabled || !supported)
        return;
    Frame& frame = slots[current];
    // A frame in which no pass started has nothing to end.
    if (frame.marks == 0 || frame.complete)
        return;
    glQueryCounter(frame.queries[frame.marks], GL_TIMESTAMP);
    frame.passes[frame.marks] = PASS_COUNT;
    frame.marks++;
    frame.complete = true;
    current = (current + 1) % FRAMES_IN_FLIGHT;
}

void PassTimer::collect(Frame& frame)
{
    // The last timestamp there means all of them are.
    GLint available = 0;
    glGetQueryObjectiv(frame.queries[frame.marks - 1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (available) {
        GLuint64 times[MARKS] = {};
        for (int i = 0; i < frame.marks; ++i)
            glGetQueryObjectui64v(frame.queries[i], GL_QUERY_RESULT, &times[i]);
        for (int i = 0; i + 1 < frame.marks; ++i) {
            int pass = frame.passes[i];
            // Timestamps are in nanoseconds: upload marked at 1000000 and the next mark at 3500000
            // gives 2.5 ms for upload. A pair that runs backwards counts as 0.
            double ms = times[i + 1] >= times[i] ? (times[i + 1] - times[i]) / 1e6 : 0.0;
            totals.milliseconds[pass] += ms;
            totals.frames[pass]++;
        }
    }
    // Readings not yet available are dropped with the slot, so the slot is free for the new frame.
    frame.marks = 0;
    frame.complete = false;
}

PassTimer::Totals PassTimer::takeTotals()
{
    Totals taken = totals;
    totals = Totals();
    return taken;
}

void PassTimer::release()
{
    if (created) {
        for (Frame& frame : slots)
            glDeleteQueries(MARKS, frame.queries);
    }
    created = false;
    forget();
}
