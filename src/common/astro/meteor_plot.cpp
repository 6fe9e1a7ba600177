/*
 * Draws stars, shower radiants and meteors on the whole-sky charts and the field chart.
 * draw_plot_background must run first, since it clears the charts and fills the field copy;
 * draw_plot_meteor then adds to the same pixels without clearing. Both project sky positions with
 * project_to_chart and skip points a chart does not see. For each meteor, radiant_arc works on
 * unit vectors to find where the radiant may lie, and its points go back through the same
 * projection. The caller owns the pixels and must pass the same chart views and field to both
 * calls, or meteors will not line up with the stars.
 */
#include "common/astro/meteor_plot.h"

#include <cmath>
#include <cstring>

#include "common/astro/astro_constants.h"
#include "common/platform/overlay_drawing.h"

namespace astro {

namespace {

constexpr float whole_sky_limit = 4.7f;

void clear_view(const core::GreyView& v) {
    for (int y = 0; y < v.height; ++y) std::memset(v.row(y), 0, static_cast<std::size_t>(v.width));
}

// Clips each pixel by itself, so a symbol at the chart's edge is drawn in part instead of writing
// outside the rows.
void dot(const core::GreyView& v, int x, int y) {
    if (x >= 0 && y >= 0 && x < v.width && y < v.height) v.row(y)[x] = 255;
}

// An X with a square frame around (c, r).
void radiant_symbol(const core::GreyView& v, int c, int r) {
    // The X covers offsets -2 to 2 and the frame sides lie at offset 3, three pixels long with
    // open corners, so the symbol fills 7 x 7 pixels.
    for (int k = 0; k <= 4; ++k) {
        dot(v, c - 2 + k, r - 2 + k);
        dot(v, c - 2 + k, r + 2 - k);
    }
    for (int k = 0; k <= 2; ++k) {
        dot(v, c - 1 + k, r + 3);
        dot(v, c - 1 + k, r - 3);
        dot(v, c + 3, r - 1 + k);
        dot(v, c - 3, r - 1 + k);
    }
}

struct Vector {
    double x, y, z;
};

Vector unit(double ra, double dec) {
    return {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
}

void angles(const Vector& v, double& ra, double& dec) {
    ra = std::atan2(v.y, v.x);
    // atan2 gives -pi to pi, while right ascension is kept from 0 to two pi.
    if (ra < 0.0) ra += two_pi;
    // Rounding can push z slightly past 1, where asin would return NaN.
    double z = v.z > 1.0 ? 1.0 : (v.z < -1.0 ? -1.0 : v.z);
    dec = std::asin(z);
}

// Returns the sine, not the angle: its sign alone tells whether a point is above the horizon, and
// radiant_arc divides by it.
double altitude_sine(double ra, double dec, double lst, double lat) {
    return std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(lst - ra);
}

// The distance of the radiant from P1 for a meteor of velocity v_km_s at height_km.
double radiant_distance(double omega_rad_s, double height_km, double v_km_s, double sin_h,
                        double d) {
    double s = omega_rad_s * height_km / v_km_s / sin_h;
    double eps = s >= 1.0 ? pi / 2.0 : (s <= -1.0 ? 3.0 * pi / 2.0 : std::asin(s));
    // eps is measured from the radiant to the meteor's end, so the meteor's length d is taken off
    // to reach P1. A very slow meteor would give a negative result, which the next step raises to
    // d.
    double distance = eps - d;
    if (distance < d) distance = d;
    if (distance > pi) distance = pi;
    return distance;
}

} // namespace

void draw_plot_background(const MeteorPlotCharts& charts,
                          const ChartView sky[whole_sky_chart_count], const FieldChart& field,
                          const CatalogRecord* stars, int star_count, const PlotRadiant* radiants,
                          int radiant_count) {
    const int w = charts.field.width, h = charts.field.height;
    clear_view(charts.field);
    for (const core::GreyView& c : charts.sky) clear_view(c);
    const double sky_scale = whole_sky_scale(w);
    for (int i = 0; i < star_count; ++i) {
        const CatalogRecord& s = stars[i];
        const double ra = s.ra_hours * radians_per_hour, dec = s.dec_deg * radians_per_degree;
        if (s.magnitude <= whole_sky_limit) {
            // Magnitude 1.0 gives size 4 and magnitude 4.7 gives size 0.
            const int size = static_cast<int>(std::floor(4.5 - s.magnitude + 1.0));
            for (int k = 0; k < whole_sky_chart_count; ++k) {
                ChartPoint p = project_to_chart(sky[k], ra, dec, sky_scale, w, h);
                if (p.visible)
                    platform::draw_diamond(charts.sky[k], p.column, p.row, size, 255, true);
            }
        }
        ChartPoint p = project_to_chart(field.view, ra, dec, field.pixels_per_unit, w, h);
        if (p.visible) {
            const int size =
                static_cast<int>(std::floor(field.magnitude_limit - s.magnitude + 1.0));
            platform::draw_diamond(charts.field, p.column, p.row, size, 255, true);
        }
        // Stopping here relies on records sorted from bright to faint. It also ends the whole-sky
        // charts, so a field limit of 4.0 keeps later stars up to 4.7 off them too.
        if (s.magnitude > field.magnitude_limit) break;
    }
    for (int i = 0; i < radiant_count; ++i) {
        const PlotRadiant& r = radiants[i];
        for (int k = 0; k < whole_sky_chart_count; ++k) {
            ChartPoint p = project_to_chart(sky[k], r.ra_rad, r.dec_rad, sky_scale, w, h);
            if (p.visible) radiant_symbol(charts.sky[k], p.column, p.row);
        }
        ChartPoint p =
            project_to_chart(field.view, r.ra_rad, r.dec_rad, field.pixels_per_unit, w, h);
        if (p.visible) radiant_symbol(charts.field, p.column, p.row);
    }
    // Runs after stars and radiants so that the copy holds the full background; a copy without
    // pixels is skipped.
    for (int y = 0; y < h && charts.field_copy.pixels != nullptr; ++y) {
        std::memcpy(charts.field_copy.row(y), charts.field.row(y), static_cast<std::size_t>(w));
    }
}

bool radiant_arc(const PlotMeteor& m, RadiantArc& arc) {
    const Vector p1 = unit(m.begin_ra_rad, m.begin_dec_rad);
    const Vector p2 = unit(m.end_ra_rad, m.end_dec_rad);
    const double sin_h =
        altitude_sine(m.begin_ra_rad, m.begin_dec_rad, m.sidereal_time_rad, m.latitude_rad);
    // Written as a negated test so that NaN is refused too; sin_h is a divisor in
    // radiant_distance.
    if (!(sin_h > 0.0)) return false;
    double cos_d = p1.x * p2.x + p1.y * p2.y + p1.z * p2.z;
    cos_d = cos_d > 1.0 ? 1.0 : (cos_d < -1.0 ? -1.0 : cos_d);
    const double d = std::acos(cos_d);
    const double sin_d = std::sin(d);
    // Coinciding or opposite ends define no single great circle, and the tangent below divides by
    // sin_d.
    if (!(sin_d > 0.0)) return false; // no direction
    const double omega = m.angular_velocity_deg_s * radians_per_degree;
    // For 10 degrees per second, altitude 30 degrees and length 10 degrees, s is about 0.595 and
    // eps 36.5 degrees, so c is about 26.5 degrees. The slow case has s about 1.54, so eps is 90
    // and f is 80 degrees.
    const double c = radiant_distance(omega, 119.4, 70.0, sin_h, d);
    const double f = radiant_distance(omega, 88.4, 20.0, sin_h, d);
    // The unit tangent at P1 towards P2; the arc runs the other way.
    const Vector t{(p2.x - p1.x * cos_d) / sin_d, (p2.y - p1.y * cos_d) / sin_d,
                   (p2.z - p1.z * cos_d) / sin_d};
    for (int k = 0; k < 18; ++k) {
        // k = 0 gives c and k = 17 gives f. As p1 and t are perpendicular unit vectors, p also has
        // length 1, which angles needs.
        const double x = c + (f - c) * k / 17.0;
        const Vector p{p1.x * std::cos(x) - t.x * std::sin(x),
                       p1.y * std::cos(x) - t.y * std::sin(x),
                       p1.z * std::cos(x) - t.z * std::sin(x)};
        angles(p, arc.ra_rad[k], arc.dec_rad[k]);
    }
    return true;
}

void draw_plot_meteor(const MeteorPlotCharts& charts, const ChartView sky[whole_sky_chart_count],
                      const FieldChart& field, const PlotMeteor& m) {
    const int w = charts.field.width, h = charts.field.height;
    const double sky_scale = whole_sky_scale(w);
    for (int k = 0; k < whole_sky_chart_count; ++k) {
        ChartPoint a = project_to_chart(sky[k], m.begin_ra_rad, m.begin_dec_rad, sky_scale, w, h);
        ChartPoint b = project_to_chart(sky[k], m.end_ra_rad, m.end_dec_rad, sky_scale, w, h);
        if (a.visible && b.visible)
            platform::draw_line(255, charts.sky[k], a.column, a.row, b.column, b.row, true, false);
    }
    ChartPoint a =
        project_to_chart(field.view, m.begin_ra_rad, m.begin_dec_rad, field.pixels_per_unit, w, h);
    ChartPoint b =
        project_to_chart(field.view, m.end_ra_rad, m.end_dec_rad, field.pixels_per_unit, w, h);
    // A meteor with one end off the chart is left out there entirely, not cut at the edge.
    if (a.visible && b.visible) {
        platform::draw_line(255, charts.field, a.column, a.row, b.column, b.row, true, false);
        if (charts.field_copy.pixels != nullptr)
            platform::draw_line(255, charts.field_copy, a.column, a.row, b.column, b.row, true,
                                false);
    }
    RadiantArc arc;
    // The arrows are already drawn at this point, so a meteor without an arc still appears on the
    // plot.
    if (!radiant_arc(m, arc)) return;
    for (int i = 0; i < 17; ++i) {
        const bool above = altitude_sine(arc.ra_rad[i], arc.dec_rad[i], m.sidereal_time_rad,
                                         m.latitude_rad) > 0.0 &&
                           altitude_sine(arc.ra_rad[i + 1], arc.dec_rad[i + 1], m.sidereal_time_rad,
                                         m.latitude_rad) > 0.0;
        if (!above) continue;
        for (int k = 0; k < whole_sky_chart_count; ++k) {
            ChartPoint p = project_to_chart(sky[k], arc.ra_rad[i], arc.dec_rad[i], sky_scale, w, h);
            ChartPoint q =
                project_to_chart(sky[k], arc.ra_rad[i + 1], arc.dec_rad[i + 1], sky_scale, w, h);
            // The low additive value lets arcs of several meteors build up where they cross, which
            // brings out a common radiant.
            if (p.visible && q.visible)
                platform::draw_line(32, charts.sky[k], p.column, p.row, q.column, q.row, false,
                                    true);
        }
    }
}

} // namespace astro
