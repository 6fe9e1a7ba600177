/*
 * Runs the night's flux records from start to closing line. A start that fails leaves `open`
 * false, and the later minute and finish calls then return at once.
 */
#include "stelor/flux/flux_night.h"

#include "common/astro/julian_date.h"
#include "stelor/ephem/solar_longitude.h"

namespace stelor::flux {

bool start_flux_night(FluxNight& night, const ephem::ActiveShowerTable& showers,
                      const char* directory, FluxDate date, FluxDate sky_date,
                      core::MessageSink& log, char* error, std::size_t error_size) {
    night.date = date;
    const FluxDate& s = sky_date;
    const double sun = ephem::solar_longitude(s.year, s.month, s.day, 0, 0);
    // Julian centuries since J2000.0: 9131.25 days after it give t = 0.25. julian_date takes day,
    // year, month, unlike solar_longitude above.
    const double t = (astro::julian_date(s.day, s.year, s.month) - 2451545.0) / 36525.0;
    start_flux_table(night.table, showers, sun, t);
    night.open =
        create_flux_files(directory, night.table, date, night.files, log, error, error_size);
    return night.open;
}

void update_flux_night(FluxNight& night, int year, int month, int day, int hour, int minute) {
    // With no grid mapped (zero cells) the records keep the model values they had.
    if (!night.open || night.grid.cells_x == 0) return;
    update_flux_model(night.table, night.grid, night.settings,
                      lst_at(night.grid, year, month, day, hour, minute));
}

void write_flux_minute(FluxNight& night, const FluxRowTime& row, core::MessageSink& console) {
    if (!night.open) return;
    // The ECA must be closed before the rows that show it; the meteors are cleared only after
    // those rows have listed them.
    close_flux_minute(night.table, row.teff_s, row.lm);
    write_flux_rows(night.table, night.files, row, console);
    clear_minute_meteors(night.table);
}

void finish_flux_night(FluxNight& night, core::MessageSink& console) {
    if (!night.open) return;
    finish_flux_files(night.files, console);
    // Keeps a repeated call from adding a second separator line, and later minutes from adding
    // rows after it.
    night.open = false;
}

} // namespace stelor::flux
