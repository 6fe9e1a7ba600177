/*
 * Turns a radiant at one sidereal time into averages over the field's cells and a collection area
 * weighted by the population index. radiant_area does the work: it lifts the altitude, gives up
 * early on a low radiant, moves the radiant to its lifted place and then sums over the cells, with
 * most of the small functions as its steps. minute_eca later joins that area with the observing
 * time and limiting magnitude of a minute. Nothing is kept between calls.
 */
#include "stelor/flux/flux_model.h"

#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/astro/equatorial_to_horizontal.h"
#include "common/astro/sphere.h"

namespace stelor::flux {

double zenith_attraction_alt_deg(double alt_deg, int v_km_s) {
    const double half_z = astro::pi / 4.0 - alt_deg * astro::pi / 360.0;
    const double v = v_km_s;
    // The root needs v of at least 12: 12 * 12 - 125 is 19, but 11 * 11 - 125 is negative and
    // gives NaN.
    const double c = astro::clamp_unit(std::sin(half_z) * std::sqrt(v * v - 125.0) / v);
    return alt_deg + astro::degrees_per_radian * (half_z - std::asin(c));
}

double layer_height_km(int v_km_s, double alt_deg) {
    return 0.48 * v_km_s + 79.0 - alt_deg / 10.0;
}

double altitude_factor(double alt_deg, double height_km) {
    const double zeta = (90.0 - alt_deg) * astro::radians_per_degree;
    // Exactly 10 degrees already takes the lower formula. At altitude 0 only height / (2 s) is
    // left, about 0.04 for a layer at 100 km, where the cosine alone would give 0.
    if (alt_deg > 10.0) return std::cos(zeta);
    const double s = std::sqrt(height_km * height_km + 2.0 * earth_radius_km * height_km);
    return (std::cos(zeta) * s + (1.0 - std::sin(zeta)) * earth_radius_km + height_km) / (2.0 * s);
}

double speed_widening(double p, double s) {
    if (p + 1.0 <= s) return 1.0;
    // The branches meet without a jump. With s = 2, p = 1 gives 1, p = 2 gives 4 / 3 and p = 3
    // gives 3 / 2.
    if (p < s + 1.0) return 2.0 * p / (p - 1.0 + s);
    return p / s;
}

RadiantArea radiant_area(const CollectionGrid& grid, const FluxSettings& settings, double ra_rad,
                         double dec_rad, int v_km_s, double population_index, double lst_hours) {
    RadiantArea out;
    const double lat = grid.latitude_deg * astro::radians_per_degree;
    const double lst = lst_hours * astro::radians_per_hour;
    double alt = 0.0, az = 0.0; // azimuth from south through west
    astro::equatorial_to_horizontal_rad(ra_rad, dec_rad, lst, lat, alt, az);
    out.alt_deg = zenith_attraction_alt_deg(alt * astro::degrees_per_radian, v_km_s);
    // A low radiant returns with its altitude only; height, means and area stay 0 and counted
    // stays false.
    if (out.alt_deg < lowest_radiant_alt_deg) return out;
    out.counted = true;

    // The radiant where the attraction puts it.
    const double h = out.alt_deg * astro::radians_per_degree;
    // The minus sign belongs to an azimuth counted from south: at az = 0 the declination becomes
    // altitude + latitude - 90 degrees.
    const double dec_r = std::asin(astro::clamp_unit(std::sin(h) * std::sin(lat) -
                                                     std::cos(h) * std::cos(lat) * std::cos(az)));
    const double ra_r =
        lst - std::atan2(std::cos(h) * std::sin(az),
                         std::cos(h) * std::cos(az) * std::sin(lat) + std::sin(h) * std::cos(lat));
    const double sin_dr = std::sin(dec_r), cos_dr = std::cos(dec_r);
    out.height_km = layer_height_km(v_km_s, out.alt_deg);
    const double height = out.height_km;

    // The cells' right ascensions at this sidereal time.
    const double turn = (lst_hours - grid.reference_lst_hours) * astro::radians_per_hour;
    const double v = v_km_s;
    const double s = settings.min_star_diameter_px;
    int n = 0;
    double distance_sum = 0.0, velocity_sum = 0.0, loss_sum = 0.0, area = 0.0;
    const int cells = grid.cells_x * grid.cells_y;
    for (int i = 0; i < cells; ++i) {
        const CollectionCell& c = grid.cells[i];
        if (c.solid_angle_sr <= 0.0f) continue;
        ++n;
        const double z = c.zenith_rad;
        const double d = layer_distance_km(z, height, earth_radius_squared_km2);
        // The asin is the angle at the Earth's centre between the station and the point on the
        // layer; taking it from z gives the angle at which the line of sight meets the layer.
        const double incidence = z - std::asin(d * std::sin(z) / (earth_radius_km + height));
        double a = c.solid_angle_sr * d * d / std::cos(incidence);
        const double delta_ra = ra_r - c.ra_hours * astro::radians_per_hour - turn;
        const double theta = std::acos(
            astro::clamp_unit(c.sin_dec * sin_dr + c.cos_dec * cos_dr * std::cos(delta_ra)));
        distance_sum += theta * astro::degrees_per_radian;
        const double omega = astro::degrees_per_radian * v * std::sin(theta) / d;
        velocity_sum += omega;
        const double f = grid.distance_factor[i];
        // A cell outside the velocity limits loses its area but stays in the three means.
        if (omega < f * settings.minimum_velocity_deg_s ||
            omega > f * settings.maximum_velocity_deg_s) {
            a = 0.0;
        }
        double p = omega * c.seconds_per_deg;
        if (settings.interlaced) p /= 2.0;
        const double loss = 2.512 * std::log10(speed_widening(p, s));
        loss_sum += loss;
        // Loss and distance both cost magnitudes, counted from 100 km. At 200 km the distance term
        // is 1.505, so with an index of 3 and no loss the cell's area is divided by about 5.2.
        area += a / std::pow(population_index, loss + 5.0 * std::log10(d / 100.0));
    }
    if (n > 0) {
        out.mean_distance_deg = distance_sum / n;
        out.mean_velocity_deg_s = velocity_sum / n;
        out.mean_loss_mag = loss_sum / n;
    }
    out.area_km2 = area * altitude_factor(out.alt_deg, height);
    return out;
}

double rounded_teff_min(double teff_s) {
    return std::floor(teff_s * 1000.0 / 60.0 + 0.5) / 1000.0;
}

double rounded_lm(double lm) {
    return std::floor(lm * 100.0 + 0.5) / 100.0;
}

double minute_eca(double teff_s, double lm, double area_km2, double population_index, bool any_lm) {
    if (lm <= 0.0 && !any_lm) return 0.0;
    // Uses the same rounding as the printed row. Teff 60 s, 6000 km^2, index 2 and LM 5.5 give 1 /
    // 60 * 6000 / 2 = 50.
    return rounded_teff_min(teff_s) / 60.0 * area_km2 /
           std::pow(population_index, 6.5 - rounded_lm(lm));
}

} // namespace stelor::flux
