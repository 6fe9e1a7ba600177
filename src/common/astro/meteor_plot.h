// The meteor plot: nine whole-sky charts and a field chart (with its copy) on which every meteor
// is drawn as an arrow from its begin to its end point, with the arc on which its radiant is
// expected on the whole-sky charts. The background (catalog stars and the radiants of the active
// showers) is drawn once; every meteor adds to it. Pure: the caller passes the catalog records,
// the radiants and the sidereal time.
#pragma once

#include <cstdint>

#include "common/astro/chart_projection.h"
#include "common/astro/star_catalog.h"
#include "common/core/grey_view.h"

namespace astro {

// The charts, W x H each.
struct MeteorPlotCharts {
    core::GreyView field;      // the field chart (the meteor plot)
    core::GreyView field_copy; // its copy (the background chart at start, the last meteor plot)
    core::GreyView sky[whole_sky_chart_count];
};

// A radiant of an active shower.
struct PlotRadiant {
    double ra_rad = 0.0;
    double dec_rad = 0.0;
};

// Clears the field chart and the nine charts and draws the background: the catalog records in
// order until the end or the first one fainter than the field chart's limit (that one still
// drawn on the field chart); stars of magnitude m <= 4.7 on each whole-sky chart that sees them as
// filled diamonds of size floor(4.5 - m + 1), every star read on the field chart as a filled
// diamond of size floor(limit - m + 1), all of value 255; then a radiant symbol (an X in a
// square frame) at each radiant on every chart that sees it; finally the field chart is copied
// into the field copy.
void draw_plot_background(const MeteorPlotCharts& charts,
                          const ChartView sky[whole_sky_chart_count], const FieldChart& field,
                          const CatalogRecord* stars, int star_count, const PlotRadiant* radiants,
                          int radiant_count);

// One meteor for the plot: its first and last sky position, its angular velocity, the local
// sidereal time of the meteor (the meteor reduction's rule) and the site's latitude.
struct PlotMeteor {
    double begin_ra_rad = 0.0, begin_dec_rad = 0.0;
    double end_ra_rad = 0.0, end_dec_rad = 0.0;
    double angular_velocity_deg_s = 0.0;
    double sidereal_time_rad = 0.0;
    double latitude_rad = 0.0;
};

// The radiant arc of a meteor: 18 points on the great circle through begin P1 and end P2, on
// the far side of P1, at distances c + (f - c) k/17 (k = 0..17) from P1, where c and f are the
// distances of the radiant for a fast (70 km/s at 119.4 km) and a slow (20 km/s at 88.4 km)
// meteor: s = omega h_km / v / sin(h), eps = asin s (pi/2 for s >= 1), distance eps - d kept
// within [d, pi], with h the altitude of P1 and d the length of the meteor. False (no arc) when
// sin h <= 0: a meteor at or below the horizon has no radiant distance.
//
// Notes: a meteor of velocity v at range R = h_km / sin(h) (flat-earth approximation) moves
// across the sky at omega = v sin(D) / R, D its distance from the radiant; s is sin(D).
struct RadiantArc {
    double ra_rad[18] = {};
    double dec_rad[18] = {};
};
bool radiant_arc(const PlotMeteor& meteor, RadiantArc& arc);

// Draws a meteor: on each whole-sky chart that sees both ends, and on the field chart and its
// copy, a line with an arrow (value 255) from the begin to the end point; then its radiant arc's
// 17 segments, additive with value 32, on each whole-sky chart where both ends of a segment are
// seen and above the horizon.
void draw_plot_meteor(const MeteorPlotCharts& charts, const ChartView sky[whole_sky_chart_count],
                      const FieldChart& field, const PlotMeteor& meteor);

} // namespace astro
