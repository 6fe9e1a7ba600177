// The run's meteor plot and the meteor reduction's sidereal time: the sidereal time at 0h UT of
// the shower list's date, carried to the meteor's own date and time. With DateCorrection an
// evening start dates the list by the next calendar day, so an evening meteor lies a day before
// that 0h UT; a night that passes midnight without it has its morning meteors a day after it.
// The radiant arc is drawn only for a meteor above the horizon, so a
// meteor a fraction of a degree above (or below) the horizon at the right sidereal time shows
// (or lacks) its arc; a sidereal time one day off (about 1 degree) turns both around.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/astro/chart_projection.h"
#include "stelor/detect/meteor_track.h"
#include "stelor/run/meteor_plot_steps.h"
#include "stelor/run/run.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double deg = pi / 180.0;
constexpr int W = 384, H = 288;
constexpr double latitude_deg = 50.0;
constexpr double sidereal_0h_hours = 3.25; // at 0h UT of the list's date
// Sidereal hours per clock hour.
constexpr double sidereal_rate = 1.00273790935;

// The test's own sidereal time of the meteor in degrees: counted from 0h UT of the list's date,
// `days` calendar days before the meteor's date.
double sidereal_deg(double clock_hours, int days) {
    const double from_0h = clock_hours + 24.0 * days;
    return std::fmod((sidereal_0h_hours + from_0h * sidereal_rate) * 15.0 + 720.0, 360.0);
}

// The direction at altitude alt and azimuth az (from north through east) at sidereal time lst,
// as right ascension and declination (radians).
void equatorial(double alt_deg, double az_deg, double lst_deg, double& ra, double& dec) {
    const double phi = latitude_deg * deg, a = alt_deg * deg, z = az_deg * deg;
    dec = std::asin(std::sin(phi) * std::sin(a) + std::cos(phi) * std::cos(a) * std::cos(z));
    const double hour_angle =
        std::atan2(-std::sin(z) * std::cos(a),
                   std::cos(phi) * std::sin(a) - std::sin(phi) * std::cos(a) * std::cos(z));
    ra = lst_deg * deg - hour_angle;
}

// Pixels of the nine whole-sky charts drawn by the radiant arc (additive value 32; the arrow
// is 255 over the cleared charts).
int arc_pixels(const stelor::run::Run& r) {
    int n = 0;
    for (const platform::ImageBuffer& b : r.tracing_plots) {
        const core::GreyView v = b.view();
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) n += v.row(y)[x] > 0 && v.row(y)[x] < 255;
    }
    return n;
}

int arrow_pixels(const stelor::run::Run& r) {
    int n = 0;
    for (const platform::ImageBuffer& b : r.tracing_plots) {
        const core::GreyView v = b.view();
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) n += v.row(y)[x] == 255;
    }
    return n;
}

TEST(MeteorPlotSteps, TheRadiantArcFollowsTheMeteorReductionsSiderealTime) {
    // The meteors fall on 14 December 2026; the list's date is `days` before.
    const core::CivilDate meteor_date{14, 12, 2026};
    const core::CivilDate list_dates[3] = {{15, 12, 2026}, {14, 12, 2026}, {13, 12, 2026}};
    struct Case {
        int hour, minute;
        int days;             // the meteor's date minus the list's date: -1, 0 or 1
        double begin_alt_deg; // at the meteor's sidereal time
        double az_deg;        // 270: west, 90: east
    } cases[] = {
        // Evening, the list dated by the next day (DateCorrection): a day before its 0h UT.
        {21, 30, -1, 0.3, 270.0},
        {21, 30, -1, -0.3, 90.0},
        {13, 5, -1, 0.3, 270.0},
        {13, 5, -1, -0.3, 90.0},
        // A morning start and an evening start without the date correction.
        {3, 40, 0, 0.3, 270.0},
        {3, 40, 0, -0.3, 90.0},
        {21, 30, 0, 0.3, 270.0},
        {21, 30, 0, -0.3, 90.0},
        // The morning after an evening start without the date correction.
        {3, 40, 1, 0.3, 270.0},
        {3, 40, 1, -0.3, 90.0},
    };
    for (const Case& c : cases) {
        auto r = std::make_unique<stelor::run::Run>();
        r->state.width = W;
        r->state.height = H;
        r->frame_time.date.date = meteor_date;
        r->frame_time.hour = c.hour;
        r->frame_time.minute = c.minute;
        r->frame_time.seconds = 20.0f;
        r->plate = std::make_unique<astro::Plate>();
        r->plate->latitude_deg = static_cast<float>(latitude_deg);
        r->plate->sidereal_time_0h_hours = static_cast<float>(sidereal_0h_hours);
        r->plate->sidereal_time_0h_date = list_dates[c.days + 1];
        stelor::run::MeteorPlotRun& p = r->plot;
        ASSERT_TRUE(p.meteor_plot.allocate(W, H) && p.last_meteor_plot.allocate(W, H) &&
                    p.background_chart.allocate(W, H));
        for (platform::ImageBuffer& b : r->tracing_plots) ASSERT_TRUE(b.allocate(W, H));
        astro::whole_sky_views(p.sky);
        p.field = astro::field_chart(0.0, 0.0, 30, W, H, false, 0.0, 0.0);
        p.ready = true;

        // A meteor falling towards the horizon: its arc runs upwards from the begin point.
        const double clock_hours = c.hour + c.minute / 60.0 + 20.0 / 3600.0;
        const double lst = sidereal_deg(clock_hours, c.days);
        double ra1, dec1, ra2, dec2;
        equatorial(c.begin_alt_deg, c.az_deg, lst, ra1, dec1);
        equatorial(c.begin_alt_deg - 6.0, c.az_deg + 2.0, lst, ra2, dec2);
        auto t = std::make_unique<stelor::detect::MeteorTrack>();
        t->points = 2;
        t->fitted_ra_hours[0] = static_cast<float>(std::fmod(ra1 / deg / 15.0 + 48.0, 24.0));
        t->fitted_dec_deg[0] = static_cast<float>(dec1 / deg);
        t->fitted_ra_hours[1] = static_cast<float>(std::fmod(ra2 / deg / 15.0 + 48.0, 24.0));
        t->fitted_dec_deg[1] = static_cast<float>(dec2 / deg);
        t->angular_velocity_deg_s = 0.05f; // slow: the arc from 10 to 41 degrees above P1
        stelor::run::plot_meteor(*r, *t);

        EXPECT_GT(arrow_pixels(*r), 0) << c.hour << ":" << c.minute;
        if (c.begin_alt_deg > 0.0)
            EXPECT_GT(arc_pixels(*r), 20) << c.hour << ":" << c.minute << " " << c.days
                                          << ": no radiant arc for a meteor above the horizon";
        else
            EXPECT_EQ(arc_pixels(*r), 0) << c.hour << ":" << c.minute << " " << c.days
                                         << ": a radiant arc for a meteor below the horizon";
    }
}

} // namespace
