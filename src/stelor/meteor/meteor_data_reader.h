// Reading a meteor data file (".inf") back: the date, time and reference star file of its
// header and the lines of the frames with a measured point. Used to rebuild the night's exchange
// files from its data files.
#pragma once

#include <cstddef>

#include "common/core/civil_time.h"
#include "common/core/message_sink.h"

namespace stelor::meteor {

// A frame line with a measured point.
struct MeteorDataPoint {
    int line = 0;         // 1-based line number among the frame lines (frame within the file)
    double seconds = 0.0; // within the minute, [0, 60)
    double magnitude = 0.0;
    double x = 0.0, y = 0.0; // normalised, [0, 1]
    double ra_hours = 0.0, dec_deg = 0.0;
    double fitted_ra_hours = 0.0, fitted_dec_deg = 0.0;
    bool used = false; // the trail fit used the point
};

// Most frame lines: FrameBufferCount is at most 300.
inline constexpr int max_data_lines = 300;

struct MeteorDataRecord {
    core::CivilDate date;                 // AppearanceDate
    int hour = 0, minute = 0, second = 0; // AppearanceTime
    char time_text[16] = {};
    char reference_stars[256] = {};
    int frame_count = 0; // frame lines
    int point_count = 0;
    MeteorDataPoint points[max_data_lines];
};

// Parses the whole text of a data file. Every header key, count, field and range is checked; a
// fault gives "WARNING: Skipping meteor data file '%s': %s!\n" through the sink and false.
bool parse_meteor_data(const char* text, std::size_t length, const char* file_name,
                       MeteorDataRecord& record, core::MessageSink& sink);

} // namespace stelor::meteor
