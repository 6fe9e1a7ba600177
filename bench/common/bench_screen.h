// The operator screen's settings of the benches that draw it.
#pragma once

#include <cstring>

#include "stelor/screen/operator_screen.h"

namespace bench_night {

/// The screen's settings with DisplayRefreshRate `refresh_rate` (frames per counter refresh),
/// the window letters (W I R F unless given) and a fixed build text.
inline stelor::screen::ScreenSettings bench_screen_settings(int refresh_rate,
                                                            const char* letters = "WIRF") {
    stelor::screen::ScreenSettings settings;
    settings.refresh_rate = refresh_rate;
    std::memcpy(settings.letters, letters, 4);
    settings.build_text = "2026/12/18 W32";
    return settings;
}

} // namespace bench_night
