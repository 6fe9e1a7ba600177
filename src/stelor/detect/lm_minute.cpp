#include "stelor/detect/lm_minute.h"

#include <cmath>

namespace stelor::detect {

ClockMinute previous_minute(int hour, int minute) {
    ClockMinute m{hour, minute - 1};
    if (m.minute < 0) {
        m.minute = 59;
        m.hour -= 1;
        if (m.hour < 0) m.hour = 23;
    }
    return m;
}

ClockMinute next_minute(int hour, int minute) {
    ClockMinute m{hour, minute + 1};
    if (m.minute >= 60) {
        m.minute -= 60;
        m.hour += 1;
        if (m.hour >= 24) m.hour = 0;
    }
    return m;
}

bool minute_advanced(int minute, int last) {
    return minute != last && minute != last - 1 && !(minute == 59 && last == 0);
}

float rounded_teff_min(float teff_s) {
    return static_cast<float>(std::floor(teff_s * 1000.0 / 60.0 + 0.5) / 1000.0);
}

float rounded_lm(float lm) {
    return static_cast<float>(std::floor(lm * 100.0 + 0.5) / 100.0);
}

double minute_collection_area(float teff_s, float lm, double area_km2) {
    if (!(lm > 0.0f)) return 0.0;
    return rounded_teff_min(teff_s) / 60.0 * area_km2 /
           std::pow(sporadic_population_index, 6.5 - rounded_lm(lm));
}

} // namespace stelor::detect
