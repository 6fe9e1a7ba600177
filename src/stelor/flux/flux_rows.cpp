/*
 * Builds the texts of a flux file in buffers owned by the caller. Header and row are put together
 * piece by piece through Text, which remembers the first piece that did not fit, so the formatters
 * need no check after each add and report failure once, as length 0. The values in a row are
 * rounded by the functions that the ECA uses too, so the printed columns agree with it.
 */
#include "stelor/flux/flux_rows.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/astro/astro_constants.h"

namespace stelor::flux {

namespace {

// Appends to a bounded text; once something does not fit the text is marked as failed.
class Text {
  public:
    Text(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {
        if (size_ > 0) buffer_[0] = '\0';
    }

    // The format attribute counts the hidden this pointer as argument 1, hence 2 and 3.
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (failed_ || size_ == 0) {
            failed_ = true;
            return;
        }
        std::va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(buffer_ + length_, size_ - length_, fmt, args);
        va_end(args);
        // vsnprintf returns the length without the NUL, so n equal to the room left is already too
        // long: 10 characters need 11 bytes.
        if (n < 0 || static_cast<std::size_t>(n) >= size_ - length_) {
            failed_ = true;
            // Cuts off the partial piece, leaving the text as it was before this call.
            buffer_[length_] = '\0';
            return;
        }
        length_ += static_cast<std::size_t>(n);
    }

    std::size_t result() const { return failed_ ? 0 : length_; }

  private:
    char* buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
    bool failed_ = false;
};

} // namespace

const char flux_separator_line[] =
    "=================================================================================\n";

bool flux_file_name(char* name, std::size_t size, FluxDate date, const char* code) {
    const int n = std::snprintf(name, size, "%02i%02i_%s.flx", date.month, date.day, code);
    // A truncated name is refused, as it could stand for a different file.
    return n > 0 && static_cast<std::size_t>(n) < size;
}

std::size_t format_flux_header(char* text, std::size_t size, const FluxRecord& r, FluxDate date) {
    Text t(text, size);
    t.add("Format           Stelor FLX 1.0\n");
    t.add("Date             %04i%02i%02i\n", date.year, date.month, date.day);
    if (r.sporadic) {
        t.add("Shower           Sporadics\n");
        t.add("IMO Code         SPO\n");
        t.add("Right Ascension  -\n");
        t.add("Declination      -\n");
        t.add("Velocity         -\n");
        t.add("Population Index %.1f\n\n", 3.0);
    } else {
        t.add("Shower           %s\n", r.name);
        t.add("IMO Code         %s\n", r.code);
        t.add("Right Ascension  %.2f h\n", r.ra_rad * astro::hours_per_radian);
        t.add("Declination      %.1f \xF8\n", r.dec_rad * astro::degrees_per_radian);
        t.add("Velocity         %i km/s\n", r.velocity_km_s);
        t.add("Population Index %.1f\n\n", r.population_index);
    }
    t.add("Time   SolLong   Teff   LMStar Alt   Dist  Vel   MLAlt LMMet    ECA    Met Bright\n");
    // A hex escape takes in all hex digits that follow it; here it is ended by ']' or '/'. A
    // letter from a to f right after it would change the byte.
    t.add("[UT]    [deg]    [min]   [mag] [\xF8]   [\xF8]  [\xF8/s]  [km]  [mag]  [km^2*h] [#] "
          "[mag] \n");
    t.add("%s", flux_separator_line);
    return t.result();
}

std::size_t format_flux_row(char* text, std::size_t size, const FluxRecord& r,
                            const FluxRowTime& row) {
    Text t(text, size);
    const double teff = rounded_teff_min(row.teff_s);
    const double lm = rounded_lm(row.lm);
    // Tests the lifted altitude. Between -8 and 0 degrees the model has values and the ECA is
    // still added up, but the row shows dashes. The listed magnitudes are left out too; the count
    // remains.
    if (!r.sporadic && r.alt_deg <= 0.0) {
        t.add("%02i:%02i  %8.4f  %5.3f   %4.2f %5.1f -----  ----  -----  ----   -----   %2i\n",
              row.hour, row.minute, row.solar_longitude_deg, teff, lm, r.alt_deg, r.meteor_count);
        return t.result();
    }
    // An LM of 5.50 with a loss of 0.756 gives 4.74. An unknown LM of 0 would turn negative with a
    // loss and is held at 0.
    double lm_meteor = rounded_lm(lm - r.mean_loss_mag);
    if (lm_meteor < 0.0) lm_meteor = 0.0;
    t.add("%02i:%02i  %8.4f  %5.3f   %4.2f %5.1f %5.1f  %4.1f  %5.1f  %4.2f   %5.2f   %2i ",
          row.hour, row.minute, row.solar_longitude_deg, teff, lm, r.alt_deg, r.mean_distance_deg,
          r.mean_velocity_deg_s, r.height_km, lm_meteor, r.last_eca, r.meteor_count);
    // The number of magnitudes can be smaller than the count printed before them, as the list is
    // capped.
    for (int i = 0; i < r.magnitude_count; ++i)
        t.add(" %4.1f", static_cast<double>(r.magnitudes[i]));
    t.add("\n");
    return t.result();
}

} // namespace stelor::flux
