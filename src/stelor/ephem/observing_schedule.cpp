/*
 * Decides whether and when an observation may run on the coming night, and tells the user why.
 * plan_night turns the clock and the configured end time into a window, has the events of the Sun
 * and Moon computed for it, and passes them to one of two reports chosen by WaitForDusk. The
 * reports send the messages, may correct times in the caller's configuration, and return false to
 * stop. The final times are copied into the plan last, and the two warning functions later build
 * their texts from the plan's warning code and the corrected configuration.
 */
#include "stelor/ephem/observing_schedule.h"

#include "common/core/civil_time.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/astro/astro_constants.h"
#include "common/astro/julian_date.h"
#include "stelor/time/observing_date.h"

namespace stelor::ephem {

namespace {

constexpr double hours_per_rad = 3.819718634205488; // 12/pi
constexpr double days_per_sidereal_year = 365.256363;

// The attribute makes the compiler check the arguments against the format string, which is
// parameter 2, with the values starting at parameter 3.
void say(core::MessageSink& sink, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void say(core::MessageSink& sink, const char* fmt, ...) {
    // Longer messages are cut to 259 characters, because vsnprintf limits the output to the buffer
    // and terminates it.
    char text[260];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    sink.message(text);
}

struct Clock {
    int hour;
    int minute;
};

Clock clock_of(double day_value) {
    Clock c;
    clock_of_day_value(day_value, c.hour, c.minute);
    return c;
}

double seconds_of_day(const config::TimeOfDay& t) {
    return t.hours * 3600.0 + t.minutes * 60.0 + t.seconds;
}

// The base date and the observation window as day values.
struct Window {
    // start and end count days in this year and month, so start may lie before the base day and
    // end after it.
    int year, month, day;
    bool moved; // the base date is the day after the current date
    double start, end, middle_jd;
};

// Places the window on the date that contains its middle. From 20:00 to 04:00, e is -16 and
// becomes 8, and the middle falls at hour 24, so the base date moves on a day. The hours become -4
// and 4, and the window runs from day - 4/24 to day + 4/24.
Window observation_window(const core::CivilTime& now, const config::Config& config) {
    double d = now.hour + now.minute / 60.0 + now.seconds / 3600.0;
    double e = (seconds_of_day(config.RecognitionEndTime) - d * 3600.0) / 3600.0;
    // An end time earlier than the current time belongs to the next day. Equal times give a window
    // of zero length.
    if (e < 0.0) e += 24.0;
    double end_hour = d + e;
    Window w{now.year, now.month, now.day, false, 0.0, 0.0, 0.0};
    if (d + e / 2.0 >= 24.0) {
        w.moved = true;
        ++w.day;
        if (w.day > core::month_length(w.month, w.year)) {
            w.day = 1;
            if (++w.month > 12) {
                w.month = 1;
                ++w.year;
            }
        }
        // Both hours shift with the date, so the window still covers the same instants.
        d -= 24.0;
        end_hour -= 24.0;
    }
    w.start = w.day + d / 24.0;
    w.end = w.day + end_hour / 24.0;
    // e is a length in hours, so e / 48 is half of it in days.
    w.middle_jd = astro::julian_date(w.day + d / 24.0 + e / 48.0, w.year, w.month);
    return w;
}

// Right ascension (hours) of the plate's tangent point at the Julian Date jd: the sky turns from
// the reference instant at the sidereal rate.
double field_ra_hours(const astro::Plate& plate, const astro::MappingState& state, double jd) {
    double jd_ref = astro::julian_date(state.reference_day + state.reference_hour / 24.0 +
                                           state.reference_minute / 1440.0,
                                       state.reference_year, state.reference_month);
    double elapsed = jd - jd_ref;
    // The extra elapsed / days_per_sidereal_year is the additional turn of the sky: after exactly
    // one day the right ascension has advanced by 24.0657 hours, which leaves 0.0657 after the
    // reduction.
    double ra =
        (elapsed + elapsed / days_per_sidereal_year) * 24.0 + plate.alpha0_rad * hours_per_rad;
    ra = std::fmod(ra, 24.0);
    // fmod keeps the sign of its argument, so an instant before the reference can give a negative
    // remainder.
    if (ra < 0.0) ra += 24.0;
    return ra;
}

// The first failure of the events, or null.
const char* event_failure(const NightEvents& ev) {
    // Exact comparison works here because event_failed is assigned as a constant and not
    // calculated.
    if (ev.moon_rise == event_failed)
        return "\nERROR: Can't compute the rising time of the Moon!\n";
    if (ev.moon_set == event_failed)
        return "\nERROR: Can't compute the setting time of the Moon!\n";
    if (ev.sun_rise == event_failed) return "\nERROR: Can't compute the rising time of the Sun!\n";
    if (ev.sun_set == event_failed) return "\nERROR: Can't compute the setting time of the Sun!\n";
    if (ev.dusk == event_failed || ev.dawn == event_failed) {
        return "\nERROR: Can't compute the dusk time!\n";
    }
    return nullptr;
}

// Handles the waiting mode. The special values of dusk are ruled out first, since clock_of would
// turn them into ordinary-looking times. If the Sun is already low enough, the wait is cancelled
// in the configuration; otherwise dusk becomes the planned start.
bool report_waiting(const NightEvents& ev, config::Config& config, core::MessageSink& sink,
                    NightPlan& plan) {
    const int max_alt = config.MaximumSolarAltitude;
    say(sink, "Current Solar altitude is %.0f\370.\n", ev.sun_altitude_deg);
    if (ev.dusk == event_always_above) {
        say(sink, "ERROR: The Sun is always above an altitude of %i\370!\n", max_alt);
        return false;
    }
    if (ev.dusk < 0.0) {
        say(sink, "The Sun does not reach an altitude of %i\370.\n\n", max_alt);
        return false;
    }
    if (ev.sun_altitude_deg < max_alt) {
        sink.message("\n");
        config.WaitForDusk = 0;
        return true;
    }
    Clock dusk = clock_of(ev.dusk);
    plan.wait_for_start = true;
    plan.start_hour = dusk.hour;
    plan.start_minute = dusk.minute;
    say(sink, "At %02i:%02i the Sun reaches %i\370 altitude.\n", dusk.hour, dusk.minute, max_alt);
    return true;
}

// Handles the normal mode: reports the Moon, then the Sun, and then fits the end and restart times
// to the dark period. The checks that return false come before the corrections, so a refused night
// leaves the configured times untouched.
bool report_night(const NightEvents& ev, const Window& w, const core::CivilTime& now,
                  const astro::MappingState& state, config::Config& config, core::MessageSink& sink,
                  NightPlan& plan) {
    const int max_alt = config.MaximumSolarAltitude;
    sink.message("\n");

    const char sign = ev.moon_illumination > 0.0 ? '+' : '-';
    const double phase = std::fabs(ev.moon_illumination);
    // plan_night has already rejected failed events, so a negative rising time here means that the
    // Moon never rises.
    const bool moon_rises = ev.moon_rise >= 0.0;
    if (!moon_rises) {
        say(sink, "The Moon (phase=%c%.2f) does not rise above the horizon.\n", sign, phase);
    } else {
        Clock rise = clock_of(ev.moon_rise), set = clock_of(ev.moon_set);
        // Real day values stay near the range of a month, so anything above 99 is the marker for a
        // body that is always up. The clock times computed above are not printed in that case.
        if (ev.moon_rise > 99.0) {
            say(sink, "The Moon (phase=%c%.2f) is always above the horizon.\n", sign, phase);
        } else if (ev.moon_rise < ev.moon_set) {
            say(sink, "The Moon (phase=%c%.2f) rises at %02i:%02i and sets at %02i:%02i.\n", sign,
                phase, rise.hour, rise.minute, set.hour, set.minute);
        } else {
            say(sink, "The Moon (phase=%c%.2f) sets at %02i:%02i and rises at %02i:%02i.\n", sign,
                phase, set.hour, set.minute, rise.hour, rise.minute);
        }
        Clock transit = clock_of(ev.moon_transit);
        say(sink, "It culminates %02i:%02i at %.1f\370 altitude.\n", transit.hour, transit.minute,
            ev.moon_culmination_deg);
    }

    // The distance to the Moon matters only in unguided mode; in other modes neither the approach
    // nor the minimum distance is reported or checked.
    if (state.mode == astro::OperationMode::unguided && moon_rises) {
        if (ev.closest_deg < 0.0) {
            sink.message("The Moon is always below the horizon during the observation.\n");
        } else {
            Clock at = clock_of(ev.closest_time);
            say(sink, "Closest approach to the center of field of view: %.1f\370 at %02i:%02i\n",
                ev.closest_deg, at.hour, at.minute);
            if (config.MinimumLunarDistance > ev.closest_deg) {
                say(sink, "ERROR: The Moon approaches the field of view closer than %i\370!\n",
                    config.MinimumLunarDistance);
                return false;
            }
        }
    }

    if (ev.sun_rise > 99.0) {
        sink.message("ERROR: The Sun is circumpolar!\n");
        return false;
    }
    // A Sun that never rises does not stop the observation; the dusk checks below decide that.
    if (ev.sun_rise < 0.0) {
        sink.message("The Sun does not rise above the horizon.\n");
    } else {
        Clock set = clock_of(ev.sun_set), rise = clock_of(ev.sun_rise);
        say(sink, "The Sun sets at %02i:%02i and rises at %02i:%02i.\n", set.hour, set.minute,
            rise.hour, rise.minute);
    }

    if (ev.dusk > 99.0) {
        say(sink, "ERROR: It is always above an altitude of %i\370!\n", max_alt);
        return false;
    }
    if (ev.dusk < 0.0) {
        say(sink, "It does not reach an altitude of %i\370.\n\n", max_alt);
        return false;
    }
    Clock dusk = clock_of(ev.dusk), dawn = clock_of(ev.dawn);
    say(sink, "Between %02i:%02i and %02i:%02i it is below %i\370 altitude.\n\n", dusk.hour,
        dusk.minute, dawn.hour, dawn.minute, max_alt);

    bool end_corrected = false;
    // Both values count days in the base month, so they compare directly even when the window
    // crosses midnight.
    if (w.end > ev.dawn) {
        config.RecognitionEndTime = {dawn.hour, dawn.minute, 0};
        say(sink, "WARNING: Recognition end time is corrected to %02i:%02i!\n\n", dawn.hour,
            dawn.minute);
        // The code tells the warning functions what was changed: 1 for the end time, 2 for the
        // restart time, 3 for both. The restart step below overwrites it, which is why
        // end_corrected is remembered.
        std::snprintf(plan.warning, sizeof plan.warning, "WARNING1");
        plan.end_time_from_sun = true;
        end_corrected = true;
    }

    const config::TimeOfDay& restart = config.RecognitionRestartTime;
    // When the base date has moved, the current day is expressed in the base month instead of
    // taken from the clock. On 31 January with base date 1 February it is 0, so a restart at 21:00
    // becomes 0.875 and can be compared with dusk and dawn.
    const double current_day = w.moved ? w.day - 1 : now.day;
    const double r =
        (restart.minutes / 60.0 + restart.hours + restart.seconds / 3600.0) / 24.0 + current_day;
    if (config.AutoRestart == 1 && (r < ev.dusk || r > ev.dawn)) {
        config.RecognitionRestartTime = {dusk.hour, dusk.minute, 0};
        say(sink, "WARNING: Recognition restart time is corrected to %02i:%02i!\n\n", dusk.hour,
            dusk.minute);
        std::snprintf(plan.warning, sizeof plan.warning, end_corrected ? "WARNING3" : "WARNING2");
    }
    return true;
}

} // namespace

// Uses only the fraction of the day and rounds down to the minute: 15.3125 leaves 7.5 hours, or
// 07:30. Because of floor, a negative value also works, so -0.25 gives 18:00. The limits at the
// end keep rounding from producing minute 60 or hour 24.
void clock_of_day_value(double day_value, int& hour, int& minute) {
    double hours = (day_value - std::floor(day_value)) * 24.0;
    hour = static_cast<int>(std::floor(hours));
    minute = static_cast<int>(std::floor((hours - hour) * 60.0));
    if (minute > 59) minute = 59;
    if (hour > 23) hour = 23;
}

bool plan_night(const astro::Plate& plate, const astro::MappingState& state,
                const core::CivilTime& now, config::Config& config, const char* ephemeris_directory,
                core::MessageSink& sink, NightPlan& plan) {
    // Clearing the plan first means that an early return leaves no times or warning from a
    // previous call.
    plan = NightPlan{};
    const bool waiting = config.WaitForDusk == 1;
    sink.message(waiting ? "\nComputing Solar altitude ... "
                         : "Computing position of Moon and Sun ... ");

    const Window w = observation_window(now, config);
    NightSite site;
    site.longitude_deg = plate.longitude_deg;
    site.latitude_deg = plate.latitude_deg;
    site.altitude_m = plate.altitude_m;
    site.ra_centre_hours = field_ra_hours(plate, state, w.middle_jd);
    site.dec_centre_deg = plate.delta0_rad * astro::degrees_per_radian;

    // The term tables take about 63 KB, so they are placed on the heap, and the nothrow form lets
    // a failed allocation be reported through sink like other errors.
    std::unique_ptr<EphemerisTerms> terms(new (std::nothrow) EphemerisTerms);
    if (!terms) {
        sink.message("\nERROR: Could not allocate enough memory for the ephemeris!\n");
        return false;
    }
    if (!read_ephemeris(ephemeris_directory, *terms, sink)) return false;
    NightEvents& ev = plan.events;
    compute_night(w.year, w.month, w.start, w.end, site, config.MaximumSolarAltitude, *terms, ev);
    terms.reset();

    // Dusk and dawn can come from different days, so dawn is shifted to the one that follows dusk:
    // 14.8 and 14.2 become 14.8 and 15.2, while 14.9 and 16.1 become 14.9 and 15.1. Equal special
    // values are not changed by either line.
    if (ev.dawn < ev.dusk) ev.dawn += 1.0;
    if (ev.dawn - ev.dusk > 1.0) ev.dawn -= 1.0;

    if (const char* failure = event_failure(ev)) {
        sink.message(failure);
        return false;
    }
    sink.message("ok!\n");

    const bool go_on = waiting ? report_waiting(ev, config, sink, plan)
                               : report_night(ev, w, now, state, config, sink, plan);
    // Copied after the report so that the plan receives the corrected times. This also happens
    // when the report refuses the night.
    plan.end_time = config.RecognitionEndTime;
    plan.restart_time = config.RecognitionRestartTime;
    return go_on;
}

core::CivilTime night_clock(const time::FrameTime& frame_time) {
    core::CivilTime c;
    c.year = frame_time.date.date.year;
    c.month = frame_time.date.date.month;
    c.day = frame_time.date.date.day;
    c.hour = frame_time.hour;
    c.minute = frame_time.minute;
    c.seconds = frame_time.seconds;
    return c;
}

core::CivilTime night_clock(const time::PcLocalTime& pc_time) {
    core::CivilTime c;
    c.year = pc_time.year;
    c.month = pc_time.month;
    c.day = pc_time.day;
    c.hour = pc_time.hour;
    c.minute = pc_time.minute;
    // The milliseconds are folded into the seconds, so 12 s and 500 ms become 12.5.
    c.seconds = static_cast<float>(pc_time.second + pc_time.milliseconds / 1000.0);
    return c;
}

bool plan_recognition_night(const astro::Plate& plate, const astro::MappingState& state,
                            const time::FrameTime& frame_time, config::Config& config,
                            const char* ephemeris_directory, core::MessageSink& sink,
                            NightPlan& plan) {
    // Forces the normal report instead of the waiting one. The change is made in the caller's
    // configuration and stays there.
    config.WaitForDusk = 0;
    return plan_night(plate, state, night_clock(frame_time), config, ephemeris_directory, sink,
                      plan);
}

// Must be called after planning, while config still holds the corrected time. Without a correction
// of the end time the text is empty, and a text longer than size is cut.
void end_time_warning_text(const NightPlan& plan, const config::Config& config, char* out,
                           int size) {
    if (size <= 0) return;
    out[0] = '\0';
    if (std::strcmp(plan.warning, "WARNING1") == 0 || std::strcmp(plan.warning, "WARNING3") == 0) {
        std::snprintf(out, static_cast<std::size_t>(size),
                      "WARNING: Set recognition end time to %02i:%02i",
                      config.RecognitionEndTime.hours, config.RecognitionEndTime.minutes);
    }
}

// Works like end_time_warning_text, but for the codes that include a changed restart time; after
// WARNING3 both functions give a text.
void restart_time_warning_text(const NightPlan& plan, const config::Config& config, char* out,
                               int size) {
    if (size <= 0) return;
    out[0] = '\0';
    if (std::strcmp(plan.warning, "WARNING2") == 0 || std::strcmp(plan.warning, "WARNING3") == 0) {
        std::snprintf(out, static_cast<std::size_t>(size),
                      "WARNING: Set recognition restart time to %02i:%02i",
                      config.RecognitionRestartTime.hours, config.RecognitionRestartTime.minutes);
    }
}

} // namespace stelor::ephem
