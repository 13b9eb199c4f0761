#pragma once

#include "audio/SoundStatistics.h"
#include "core/Timer.h"
#include "present/FrameStats.h"
#include "present/OverlayPanel.h"
#include "present/PassTimer.h"

#include <string>
#include <vector>

// What the statistics overlay shows for one interval between refreshes.
struct StatisticsFigures {
    std::string source;  // the source and the mode, as main names them
    double seconds = 0.0;  // the interval
    FrameStats::Counts before, now;
    std::vector<uint32_t> uploadUs, swapUs;  // the interval's presented frames
    const FrameStats::Histogram* finish = nullptr;  // glFinish samples, when the summary is kept
    bool soundAttached = false;
    SoundStatistics::Figures sound[SoundStatistics::STREAM_COUNT];
    bool passesMeasured = false;  // a pass timer was asked
    bool timerQueries = false;    // and the GL context has timestamp queries
    PassTimer::Totals passes;
};

// The rows of the overlay: a name and its figures.
OverlayPanel::Rows statisticsRows(const StatisticsFigures& figures);

// The statistics overlay: the source and mode, frames shown and dropped (by
// cause) per second, arrival to upload and to swap latencies, the frame
// work, each sound stream's buffered time and cuts. Figures come from the
// frame statistics twice a second while it is shown. Main thread.
class StatisticsOverlay {
public:
    static constexpr double REFRESH_US = 500000.0;

    // The figures' source; it outlives the overlay.
    explicit StatisticsOverlay(const FrameStats& stats) : frameStats(stats) {}

    void setSource(const std::string& text) { source = text; }
    // The frame path's pass timer: on while the overlay shows.
    void measurePasses(PassTimer* timer) { passTimer = timer; }
    // Shown from now on, or hidden; the new state.
    bool toggle();
    bool isVisible() const { return visible; }

    // Once per presented frame, into the current viewport of width x height
    // pixels: refreshes when due, then draws.
    void draw(int width, int height);
    // Reads the figures of the interval since the last refresh.
    void refresh();
    const OverlayPanel::Rows& rows() const { return shownRows; }
    void release() { panel.release(); }

private:
    const FrameStats& frameStats;
    OverlayPanel panel;
    PassTimer* passTimer = nullptr;
    std::string source;
    bool visible = false;
    Timer sinceRefresh;
    FrameStats::Counts last;
    OverlayPanel::Rows shownRows;
};
