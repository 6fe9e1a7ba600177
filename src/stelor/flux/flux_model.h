// The flux model of one minute: for a radiant (an active shower's or a sporadic source's) its
// altitude corrected for the zenith attraction, the meteor layer height, and over the field's
// cells the mean distance from the radiant, the mean angular velocity, the mean magnitude loss
// of moving meteors and the collection area weighted by the population index.
#pragma once

#include "stelor/flux/collection_area.h"

namespace stelor::flux {

// What the model takes of the configuration and the reference star file.
struct FluxSettings {
    bool interlaced = false;                // InterlacedVideo: a field per half frame
    double min_star_diameter_px = 2.0;      // MinStarDiameter of the reference star file
    double minimum_velocity_deg_s = 0.0;    // MinimumMeteorVelocity
    double maximum_velocity_deg_s = 1000.0; // MaximumMeteorVelocity
};

// Radiants lower than this (degrees, after the zenith attraction) add nothing.
inline constexpr double lowest_radiant_alt_deg = -8.0;

// One radiant in one minute.
struct RadiantArea {
    double alt_deg = 0.0; // corrected for the zenith attraction
    bool counted = false; // alt_deg >= -8
    double height_km = 0.0;
    double mean_distance_deg = 0.0;
    double mean_velocity_deg_s = 0.0;
    double mean_loss_mag = 0.0;
    double area_km2 = 0.0; // after the altitude factor
};

// Altitude of a radiant lifted by the zenith attraction of meteors of velocity v_km_s:
// a' = a + (z/2 - asin(sin(z/2) sqrt(V^2 - 125) / V)), z/2 = 45 deg - a/2, degrees.
// Reference: Schiaparelli's correction as in Hawkes & Jones, "Accuracy of meteor zenith
// attraction corrections"; the form of the station's flux reduction.
double zenith_attraction_alt_deg(double alt_deg, int v_km_s);

// Meteor layer height for a radiant at altitude alt_deg: 0.48 V + 79 - alt/10 km.
double layer_height_km(int v_km_s, double alt_deg);

// Factor of the radiant altitude on the collection area: cos(zeta) above 10 deg, else
// (cos(zeta) S + (1 - sin(zeta)) R + H) / (2 S) with S = sqrt(H^2 + 2 R H), which stays finite
// for a radiant at the horizon; zeta = 90 deg - alt.
double altitude_factor(double alt_deg, double height_km);

// Apparent trail widening of a meteor moving p pixels per frame seen with stars of diameter s:
// 1 when p + 1 <= s, 2p / (p - 1 + s) when s - 1 < p < s + 1, p / s beyond.
double speed_widening(double p, double s);

// The model for one radiant (right ascension and declination in radians, velocity V, population
// index r) at the local sidereal time lst_hours. The cells' right ascensions move on by
// lst - the grid's reference sidereal time.
RadiantArea radiant_area(const CollectionGrid& grid, const FluxSettings& settings, double ra_rad,
                         double dec_rad, int v_km_s, double population_index, double lst_hours);

// Rounding of the minute values: Teff in minutes to a thousandth, LM to a hundredth.
double rounded_teff_min(double teff_s);
double rounded_lm(double lm);

// Effective collection area of a minute (km^2 h at the limiting magnitude 6.5): Teff'/60 * A /
// r^(6.5 - LM') with the rounded values; 0 when lm <= 0 (no estimate) unless any_lm.
double minute_eca(double teff_s, double lm, double area_km2, double population_index,
                  bool any_lm = false);

} // namespace stelor::flux
