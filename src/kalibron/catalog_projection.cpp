/*
 * Turns catalog positions into pixels of the plate circle. catalog_directions prepares the sines
 * and cosines of each star once, and project_catalog combines them with those of the field centre,
 * so that moving the field needs no new trigonometry per star beyond one arc cosine. Both walk the
 * records in the same order and stop at max_catalog_stars, so the direction table must come from
 * the same catalog. The field moves change only the centre that the caller holds.
 */
#include "kalibron/catalog_projection.h"

#include <cmath>

#include "common/astro/astro_constants.h"
#include "common/platform/drawing.h"

namespace kalibron {

void catalog_directions(const astro::LoadedCatalog& catalog, float* d) {
    for (int i = 0; i < catalog.count && i < max_catalog_stars; ++i) {
        const double a = catalog.records[i].ra_hours * astro::pi / 12.0;
        const double delta = catalog.records[i].dec_deg * astro::pi / 180.0;
        d[4 * i + 0] = static_cast<float>(std::sin(a));
        d[4 * i + 1] = static_cast<float>(std::cos(a));
        d[4 * i + 2] = static_cast<float>(std::sin(delta));
        d[4 * i + 3] = static_cast<float>(std::cos(delta));
    }
}

int project_catalog(const astro::LoadedCatalog& catalog, const float* d, const FieldView& v,
                    const core::GreyView& window, VisibleStar* list) {
    const double a0 = v.ra_hours * astro::pi / 12.0, d0 = v.dec_deg * astro::pi / 180.0;
    const double t = v.tilt_deg * astro::pi / 180.0;
    const double half = v.diameter_deg * astro::pi / 360.0;
    // A star at half the field diameter from the centre lands on the circle's edge: with a radius
    // of 200 px and a 30 degree field the scale is 200 / sin 15°, about 773 px.
    const double scale = v.circle.r_px / std::sin(half);
    const double sa0 = std::sin(a0), ca0 = std::cos(a0), sd0 = std::sin(d0), cd0 = std::cos(d0);
    const double ct = std::cos(t), st = std::sin(t);
    const platform::DrawColours colours{255, 0};
    int count = 0;
    const int n = catalog.count < max_catalog_stars ? catalog.count : max_catalog_stars;
    for (int i = 0; i < n; ++i) {
        const double m = catalog.records[i].magnitude;
        if (m > v.limiting_mag) continue;
        const double sa = d[4 * i], ca = d[4 * i + 1], sd = d[4 * i + 2], cd = d[4 * i + 3];
        const double cos_rho = cd0 * ca0 * ca * cd + sd0 * sd + cd0 * sa0 * sa * cd;
        // Rounding in the stored floats can push the cosine slightly past 1 for a star at the
        // centre, where acos would give NaN, so the ends are set by hand.
        const double rho = cos_rho <= -1 ? astro::pi : cos_rho >= 1 ? 0.0 : std::acos(cos_rho);
        if (!(rho < half)) continue;
        // sin(a0 - a) and cos(a - a0) from the stored sines and cosines.
        const double h = (sa0 * ca - ca0 * sa) * cd;
        const double b = cd0 * sd - (ca * ca0 + sa * sa0) * sd0 * cd;
        const int x = static_cast<int>(std::floor(v.circle.x_px + scale * (ct * h - st * b)));
        // Image rows grow downwards, so the offset is mirrored about the centre: with y_px = 240
        // an offset of +10 gives 479 - 250 = row 229.
        const int y = static_cast<int>((2.0 * v.circle.y_px - 1.0) -
                                       std::floor(v.circle.y_px + scale * (ct * b + st * h)));
        if (x < 0 || y < 0 || x >= v.width || y >= v.height) continue;
        // Fainter stars were skipped above, so the radius is at least 1: at a limit of 5.5,
        // magnitude 5.5 gives 1 and magnitude 2.0 gives 4.
        const int r = static_cast<int>(std::floor(v.limiting_mag - m + 1.0));
        if (window.pixels != nullptr) platform::fill_disc(window, colours, x, y, r, r);
        // Keeps the star's catalog index, as skipped stars make list positions differ from record
        // numbers.
        if (list != nullptr) list[count] = VisibleStar{i, 0.0f, x, y, r, 0};
        ++count;
    }
    return count;
}

double field_step(double f) {
    if (f > 40) return 0.02;
    if (f > 20) return 0.01;
    if (f > 10) return 0.005;
    if (f > 5) return 0.002;
    return 0.001;
}

void move_field(double& ra_hours, double& dec_deg, double da, double dd, int tilt_deg,
                bool equatorial) {
    if (equatorial) {
        ra_hours += da;
        dec_deg += dd;
        return;
    }
    // Hours and degrees are both brought to radians before the turn, so that they mix in one unit:
    // at tilt 90, a move of +1 hour becomes +15 degrees of declination.
    const double t = tilt_deg * astro::pi / 180.0;
    const double h = da * astro::pi / 12.0, l = dd * astro::pi / 180.0;
    ra_hours += (h * std::cos(t) - l * std::sin(t)) * 12.0 / astro::pi;
    dec_deg += (l * std::cos(t) + h * std::sin(t)) * 180.0 / astro::pi;
}

} // namespace kalibron
