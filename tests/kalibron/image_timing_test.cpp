#include "kalibron/image_timing.h"

#include <gtest/gtest.h>

namespace {

using kalibron::Instant;

TEST(ImageTiming, OneClockHourLaterTheCentreIsOneSiderealHourOn) {
    const Instant first{2012, 3, 22, 22, 5, 0}, later{2012, 3, 22, 23, 5, 0};
    const double offset = kalibron::sidereal_offset_hours(later, first);
    EXPECT_NEAR(offset, 1.0028, 1e-4);
    EXPECT_NEAR(kalibron::elapsed_clock_hours(later, first), 1.0, 1e-12);
    EXPECT_NEAR(kalibron::later_centre_ra_hours(23.5, offset, false), 0.5028, 1e-4);
    EXPECT_NEAR(kalibron::later_centre_ra_hours(23.5, offset, true), 23.5, 1e-12);
    // Across midnight the clock hours stay positive; the dates are not used.
    const Instant after_midnight{2012, 3, 23, 0, 35, 0};
    EXPECT_NEAR(kalibron::elapsed_clock_hours(after_midnight, first), 2.5, 1e-12);
    // An earlier date gives an offset in [0, 24) all the same.
    const Instant days_before{2012, 3, 12, 1, 0, 0};
    const double back = kalibron::sidereal_offset_hours(days_before, first);
    EXPECT_GE(back, 0.0);
    EXPECT_LT(back, 24.0);
}

} // namespace
