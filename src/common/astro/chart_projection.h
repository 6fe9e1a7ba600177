#pragma once

namespace astro {

// - - - - - - - - - - - - - - - - - - -
//  chart_projection
// - - - - - - - - - - - - - - - - - - -
// The star charts of the meteor plot: orthographic views of the celestial sphere around a centre
// direction, drawn into image-sized buffers with right ascension growing to the left.

// A view centre with its sines and cosines.
struct ChartView {
    double ra_rad = 0.0;
    double dec_rad = 0.0;
    double sin_ra = 0.0, cos_ra = 1.0;
    double sin_dec = 0.0, cos_dec = 1.0;
};

// The view centred on (ra_rad, dec_rad).
ChartView chart_view(double ra_rad, double dec_rad);

// The nine whole-sky views: (0, +90), (90, +45), (270, +45), (0, 0), (120, 0), (240, 0),
// (90, -45), (270, -45), (0, -90) degrees of right ascension and declination.
inline constexpr int whole_sky_chart_count = 9;
void whole_sky_views(ChartView views[whole_sky_chart_count]);

// A projected point: visible when its angular separation from the view's centre is below pi/2.
struct ChartPoint {
    bool visible = false;
    int column = 0;
    int row = 0;
};

// Orthographic projection of (ra, dec) onto a view:
//    u = cos dec sin(ra_c - ra),  v = cos dec_c sin dec - sin dec_c cos dec cos(ra - ra_c),
//    column = floor(W/2 + u s),  row = H - 1 - floor(H/2 + v s)
// with s = W 0.5/0.85 for the whole-sky charts (the hemisphere fills 85 % of the half width)
// and the field chart's own scale otherwise.
//
// Reference:
//    Snyder, J. P., Map Projections - A Working Manual, USGS Prof. Paper 1395 (1987), chap. 20
//    (orthographic projection, oblique aspect), with x reversed for the view from inside.
ChartPoint project_to_chart(const ChartView& view, double ra_rad, double dec_rad,
                            double pixels_per_unit, int width, int height);

// The whole-sky scale W 0.5/0.85.
inline double whole_sky_scale(int width) {
    return width * 0.5 / 0.85;
}

// The field chart: its centre, extent E (a width measure, at most 144) and scale (W/2)/E 180.
struct FieldChart {
    ChartView view;
    double extent = 0.0;
    double pixels_per_unit = 0.0;
    float magnitude_limit = 4.7f;
};

// The field chart of a camera field of `frame_size_deg` (whole degrees F; the factor 180/F is
// an integer division) around the tangent point (alpha0, delta0). In unguided mode the chart is
// centred on the middle of the rest of the night: the tangent point turned about the mean pole
// of the date t_cent (Julian centuries since J2000.0, sky_turn_matrix) by the elapsed sidereal
// hours plus half the hours until the end, and widened by 15 (hours until the end) cos delta0.
FieldChart field_chart(double alpha0_rad, double delta0_rad, int frame_size_deg, int width,
                       int height, bool unguided, double elapsed_sidereal_hours,
                       double hours_until_end, double t_cent);

// The faintest magnitude on the field chart for extent E: 4.7, 5.0 for E <= 100, 5.5 for
// E <= 65, 6.0 for E <= 50, 6.5 for E <= 40, 7.0 for E <= 30, 7.5 for E <= 25, 8.0 for E <= 20.
float chart_magnitude_limit(double extent);

} // namespace astro
