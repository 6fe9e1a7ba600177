// Reading the date and time stamp that a video time inserter burnt into the picture: fourteen
// digit positions (YY MM DD hh mm ss f1 f2) that follow small shifts of the picture, and a check of
// the stamp time against the PC clock that mends single misread frames.
#pragma once

#include "common/core/grey_view.h"
#include "stelor/time/digit_classifier.h"
#include "stelor/time/time_settings.h"

namespace stelor::time {

inline constexpr int hundredths_per_day = 8640000;

struct DigitPosition {
    int x = 0;
    int y = 0;
};

// State of the video clock reader, owned by the frame time.
struct VideoClock {
    DigitClassifier classifier;
    bool classifier_built = false;
    // Top-left corners of the 14 digit patches; taken from the settings at the first reading.
    DigitPosition positions[video_clock_digit_count];
    bool positions_taken = false;
    // Plausibility state, in hundredths of a second of the day.
    bool has_previous = false;
    int previous_pc_hundredths = 0;
    int previous_stamp_hundredths = 0;
};

// The date of the stamp; the year has two digits.
struct VideoDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The time of the stamp after the plausibility check.
struct VideoTime {
    int hours = 0;
    int minutes = 0;
    float seconds = 0.0f;
    bool jumped = false;    // the stamp jumped against the PC clock
    bool corrected = false; // a lag or a misreading was mended
};

// Copies the 20 x 20 patch whose top-left corner is (x, y) in working-size coordinates out of the
// grabbed frame; with grab scale 2 every second pixel of every second row from (2x, 2y). Returns
// false when the patch does not lie inside the frame.
bool extract_digit_patch(const core::GreyView& frame, int grab_scale, DigitPosition at,
                         std::uint8_t* patch);

// Reads the date digits (positions 1..6). Fails when the first digit was found on the outer ring
// or the worst quality of the six digits is below 0.8.
bool read_video_date(VideoClock& clock, const TimeSettings& settings, const core::GreyView& frame,
                     VideoDate& date);

// Reads the time digits (positions 7..14), moves the positions after the digits, and checks the
// stamp against the PC clock reading `pc_hundredths` (hundredths of a second of the day). Fails
// when a digit was found on the outer ring (or lies outside the frame).
bool read_video_time(VideoClock& clock, const TimeSettings& settings, const core::GreyView& frame,
                     int pc_hundredths, VideoTime& time);

} // namespace stelor::time
