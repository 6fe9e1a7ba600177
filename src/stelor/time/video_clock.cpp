/*
 * Reads a burnt-in stamp digit by digit and weighs its time against the PC clock. Each patch is
 * cut out of the frame and handed to the classifier, whose quality and offsets decide whether the
 * reading counts and where the time digits are sought in the next frame. The last accepted stamp
 * and PC time are kept between calls, so a new stamp is judged by how far both clocks have moved
 * since. The classifier and the positions are set up on the first reading of either kind.
 */
#include "stelor/time/video_clock.h"

#include <cmath>

namespace stelor::time {

namespace {

constexpr int first_time_digit = 6;
constexpr int time_digit_count = 8;
constexpr int date_digit_count = 6;
constexpr float min_quality = 0.8f;
constexpr float tracking_quality = 0.85f;

void prepare(VideoClock& clock, const TimeSettings& settings) {
    if (!clock.classifier_built) {
        build_digit_classifier(clock.classifier);
        clock.classifier_built = true;
    }
    // Copied once only, because another copy would throw away the shifts that `read_video_time`
    // has followed since.
    if (!clock.positions_taken) {
        for (int i = 0; i < video_clock_digit_count; ++i) {
            clock.positions[i] = {settings.video_clock_x_position[i],
                                  settings.video_clock_y_position[i]};
        }
        clock.positions_taken = true;
    }
}

// Undoes a wrap past midnight in a step of hundredths of a second.
int unwrap_step(int step) {
    // From 8639990 to 10 the raw step is -8639980; adding a day gives the true 20 hundredths.
    if (step < -hundredths_per_day / 2) return step + hundredths_per_day;
    if (step > hundredths_per_day / 2) return step - hundredths_per_day;
    return step;
}

void set_from_hundredths(VideoTime& time, int hundredths) {
    hundredths %= hundredths_per_day;
    // The remainder keeps the sign of a negative value, so a day is added to bring it into range.
    if (hundredths < 0) hundredths += hundredths_per_day;
    time.hours = hundredths / 360000;
    time.minutes = (hundredths / 6000) % 60;
    time.seconds = static_cast<float>(hundredths % 6000) / 100.0f;
}

int to_hundredths(const VideoTime& time) {
    return time.hours * 360000 + time.minutes * 6000 +
           static_cast<int>(std::lround(time.seconds * 100.0));
}

} // namespace

bool extract_digit_patch(const core::GreyView& frame, int grab_scale, DigitPosition at,
                         std::uint8_t* patch) {
    const int step = grab_scale == 2 ? 2 : 1;
    const int x0 = at.x * step;
    const int y0 = at.y * step;
    // Distance from the corner to the last pixel sampled: 19 at full scale, 38 when every second
    // pixel is taken.
    const int span = (digit_patch_size - 1) * step;
    if (frame.pixels == nullptr || x0 < 0 || y0 < 0 || x0 + span >= frame.width ||
        y0 + span >= frame.height) {
        return false;
    }
    for (int y = 0; y < digit_patch_size; ++y) {
        const std::uint8_t* src = frame.row(y0 + y * step) + x0;
        for (int x = 0; x < digit_patch_size; ++x) patch[y * digit_patch_size + x] = src[x * step];
    }
    return true;
}

bool read_video_date(VideoClock& clock, const TimeSettings& settings, const core::GreyView& frame,
                     VideoDate& date) {
    prepare(clock, settings);
    int digits[date_digit_count] = {};
    float worst = 1.0f;
    for (int i = 0; i < date_digit_count; ++i) {
        std::uint8_t patch[digit_patch_pixels];
        if (!extract_digit_patch(frame, settings.grab_scale, clock.positions[i], patch)) {
            return false;
        }
        const DigitMatch m = recognise_digit(clock.classifier, patch);
        if (i == 0 && m.outer_ring) return false;
        digits[i] = m.digit;
        if (m.quality < worst) worst = m.quality;
    }
    // The weakest digit decides, since one misread digit is enough to spoil the date.
    if (worst < min_quality) return false;
    date.year = 10 * digits[0] + digits[1];
    date.month = 10 * digits[2] + digits[3];
    date.day = 10 * digits[4] + digits[5];
    return true;
}

bool read_video_time(VideoClock& clock, const TimeSettings& settings, const core::GreyView& frame,
                     int pc_hundredths, VideoTime& time) {
    prepare(clock, settings);
    int d[time_digit_count] = {};
    float worst = 1.0f;
    bool on_outer_ring = false;
    for (int i = 0; i < time_digit_count; ++i) {
        // A reference, so a shift found here carries over to the next frame.
        DigitPosition& at = clock.positions[first_time_digit + i];
        std::uint8_t patch[digit_patch_pixels];
        if (!extract_digit_patch(frame, settings.grab_scale, at, patch)) return false;
        const DigitMatch m = recognise_digit(clock.classifier, patch);
        d[i] = m.digit;
        if (m.quality < worst) worst = m.quality;
        // The loop goes on after such a digit, so the remaining positions still follow the picture
        // although the reading will fail.
        if (m.outer_ring) {
            on_outer_ring = true;
        } else if (i == 0 || m.quality > tracking_quality) {
            at.x += m.column_offset;
            at.y += m.row_offset;
        }
    }
    if (on_outer_ring) return false;

    time = VideoTime{};
    time.hours = 10 * d[0] + d[1];
    time.minutes = 10 * d[2] + d[3];
    // Digits 1 2 3 7 give 12 + 0.6 + 0.14 - 0.02 = 12.72 s. With zeros throughout the result is
    // -0.02, which the frame time folds into the previous minute.
    time.seconds = static_cast<float>(10 * d[4] + d[5]) + d[6] / 5.0f + d[7] / 50.0f - 0.02f;

    if (clock.has_previous) {
        int pc_step = unwrap_step(pc_hundredths - clock.previous_pc_hundredths);
        // A minimum step makes a time rebuilt from the previous stamp move forward even if the PC
        // clock stood still.
        if (pc_step <= 2) pc_step = 3;
        const int stamp_step = unwrap_step(to_hundredths(time) - clock.previous_stamp_hundredths);
        const int lag = pc_step - stamp_step;
        const int difference = lag < 0 ? -lag : lag;
        // The fraction has rolled over but the seconds digit has not: 12.98 followed by 12.02 with
        // a PC step of 4 gives a stamp step of -96 and a lag of 100, so one second is added.
        if (lag > 90 && lag < 110 && stamp_step >= -99) {
            set_from_hundredths(time, to_hundredths(time) + 100);
            time.corrected = true;
        } else if (time.hours > 23 || time.minutes >= 60 || time.seconds >= 60.0f ||
                   (worst < min_quality && difference > 100)) {
            // An impossible time, or a poorly read one more than a second off, is replaced by the
            // previous stamp plus the PC step.
            set_from_hundredths(time, clock.previous_stamp_hundredths + pc_step);
            time.corrected = true;
        } else if (lag > 900 || stamp_step < 0) {
            // The stamp is kept as read and merely flagged, which lets the caller report it.
            time.jumped = true;
        }
    }
    clock.has_previous = true;
    clock.previous_pc_hundredths = pc_hundredths;
    // Stores the mended time, so a misread frame does not upset the check of the next one.
    clock.previous_stamp_hundredths = to_hundredths(time);
    return true;
}

} // namespace stelor::time
