/*
 * Runs the detection on trial copies of the star image and lets the number of stars found steer
 * the level. Too few stars walk it down one ladder and too many walk it up another, while a start
 * count within the bounds is accepted at once.
 */
#include "kalibron/measure/auto_threshold.h"

#include <cstring>
#include <initializer_list>

namespace kalibron::measure {
namespace {

int count_at(const core::GreyView& star_image, int level, const core::GreyView& scratch,
             DetectedStars& work) {
    for (int y = 0; y < star_image.height; ++y)
        std::memcpy(scratch.row(y), star_image.row(y), static_cast<std::size_t>(star_image.width));
    return detect_stars(scratch, level, {}, work);
}

} // namespace

int choose_star_threshold(const core::GreyView& star_image, int start_level,
                          const core::GreyView& scratch, DetectedStars& work) {
    int level = start_level;
    int count = count_at(star_image, level, scratch, work);
    if (count < auto_threshold_low_count) {
        // A lower level is kept only if it does not overshoot: from 10 with 20 stars, 8 with 35 is
        // kept, 6 with 250 ends the walk, and 8 is returned.
        for (const int lower : {8, 6, 5, 4, 3}) {
            if (lower >= level) continue;
            const int n = count_at(star_image, lower, scratch, work);
            if (n > auto_threshold_high_count) break;
            level = lower;
            count = n;
            if (count >= auto_threshold_low_count) break;
        }
    } else if (count > auto_threshold_high_count) {
        for (const int higher : {12, 15, 20, 25, 30}) {
            if (higher <= level) continue;
            level = higher;
            if (count_at(star_image, level, scratch, work) <= auto_threshold_high_count) break;
        }
    }
    return level;
}

} // namespace kalibron::measure
