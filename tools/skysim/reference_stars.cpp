/*
 * Selects isolated catalogue stars on a simulated plate, measures their light and writes them to a
 * text file. measure_reference_stars takes two snapshots from an initialised renderer, with and
 * without stars, and works on their difference around each projected position. It fills the
 * caller's array and returns the count, and write_reference_file expects that array and count. A
 * sum of 0 links the two: measuring sets it where no usable sum exists, and writing prints dashes
 * for it.
 */
#include "skysim/reference_stars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace skysim {

namespace {

// Tests a box from 4 pixels before to 24 pixels past each digit position, borders excluded: a
// digit at x = 100 covers 96 < x < 124.
bool under_stamp(const Scenario& sc, double x, double y) {
    if (!sc.timestamp) return false;
    for (int i = 0; i < kStampDigits; ++i)
        if (x > sc.stamp_x[i] - 4 && x < sc.stamp_x[i] + 24 && y > sc.stamp_y[i] - 4 &&
            y < sc.stamp_y[i] + 24)
            return true;
    return false;
}

} // namespace

int measure_reference_stars(const Renderer& renderer, const Scenario& sc, MeasuredStar* stars,
                            int max_count) {
    std::vector<float> with, without;
    // Both snapshots share the same background, so subtracting them leaves star light alone,
    // except where pixels are clipped at 255.
    renderer.snapshot(true, with);
    renderer.snapshot(false, without);
    const int w = renderer.width(), h = renderer.height();
    const auto& field = renderer.field_stars();
    struct Projected {
        double x, y;
        bool in;
    };
    std::vector<Projected> pos(field.size());
    // Projects at time 0, the instant the snapshots show. The whole field comes first because the
    // crowding test also needs neighbours that are not candidates themselves.
    for (size_t i = 0; i < field.size(); ++i) {
        const CatalogStar& c = field[i].star;
        pos[i].in = renderer.sky_to_pixel(0.0, c.ra_hours, c.dec_deg, pos[i].x, pos[i].y);
    }
    // Three sigma each way, at least 3 pixels: a sigma of 1.2 gives ceil(3.6) = 4 and a 9 x 9
    // window.
    const int radius = std::max(3, static_cast<int>(std::ceil(3.0 * sc.psf_sigma_px)));
    int count = 0;
    // Stars are taken in field order, so once max_count are stored the later ones are dropped
    // whatever their brightness.
    for (size_t i = 0; i < field.size() && count < max_count; ++i) {
        const CatalogStar& c = field[i].star;
        if (c.mag > sc.limiting_mag - 0.5 || !pos[i].in) continue;
        // Only values the reference star file accepts.
        if (c.mag < -5 || c.mag > 10 || c.bv < -2 || c.bv > 5) continue;
        const double x = pos[i].x, y = pos[i].y;
        if (x < 4 || y < 4 || x > w - 5 || y > h - 5 || under_stamp(sc, x, y)) continue;
        // A neighbour must stay far enough that its light in the window is below 1 % of the
        // star's: the Gaussian wing falls to ratio/100 at sigma * sqrt(2 ln(100 ratio)).
        bool crowded = false;
        for (size_t j = 0; j < field.size() && !crowded; ++j) {
            if (j == i || !pos[j].in || field[j].star.mag > c.mag + 2.5) continue;
            const double ratio = std::max(1.0, std::pow(10.0, 0.4 * (c.mag - field[j].star.mag)));
            // With sigma 1 and radius 3, an equally bright neighbour must be 6 + sqrt(2 ln 100),
            // about 9.03 pixels, away.
            const double keep_off =
                2.0 * radius + sc.psf_sigma_px * std::sqrt(2.0 * std::log(100.0 * ratio));
            crowded = std::hypot(pos[j].x - x, pos[j].y - y) < keep_off;
        }
        if (crowded) continue;
        const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
        double sum = 0;
        double wsum = 0, sx = 0, sy = 0;
        bool saturated = false;
        for (int yy = cy - radius; yy <= cy + radius; ++yy) {
            for (int xx = cx - radius; xx <= cx + radius; ++xx) {
                const size_t k = static_cast<size_t>(yy) * w + xx;
                const double d = with[k] - without[k];
                if (with[k] >= 254.5f) saturated = true;
                sum += d;
                if (d > 0) wsum += d, sx += d * xx, sy += d * yy;
            }
        }
        // Checked before count advances, so a star that left no light takes no slot.
        if (wsum <= 0) continue;
        MeasuredStar& m = stars[count++];
        m.mag = c.mag;
        m.bv = c.bv;
        m.ra_hours = c.ra_hours;
        m.dec_deg = c.dec_deg;
        m.x_px = std::clamp(sx / wsum, 0.0, w - 0.01);
        m.y_px = std::clamp(sy / wsum, 0.0, h - 0.01);
        m.x_true = x;
        m.y_true = y;
        // 0 stands for a saturated window or a total below 0.5; other sums are rounded and capped
        // at 100000.
        m.sum = saturated || sum < 0.5 ? 0 : static_cast<int>(std::lround(std::min(sum, 100000.0)));
    }
    return count;
}

bool write_reference_file(const char* path, const Scenario& sc, const Renderer& renderer,
                          const MeasuredStar* stars, int count, char* error, size_t error_size) {
    FILE* f = std::fopen(path, "w");
    if (!f) {
        std::snprintf(error, error_size, "cannot create reference star file '%s'", path);
        return false;
    }
    const bool guided = sc.tracking == Tracking::Guided;
    const double noise_work = renderer.working_noise();
    // Three times the working noise, held within 5 to 30: a noise of 2.4 gives 7, a noise of 1
    // gives 5.
    const int noise_level = std::clamp(static_cast<int>(std::lround(3.0 * noise_work)), 5, 30);
    std::fprintf(f, "SiteCode %i\n", sc.site_code);
    std::fprintf(f, "Longitude %f\n", sc.longitude_deg);
    std::fprintf(f, "Latitude %f\n", sc.latitude_deg);
    std::fprintf(f, "Altitude %i\n", static_cast<int>(std::lround(sc.height_m)));
    std::fprintf(f, "OperationMode %s\n", guided ? "guided" : "unguided");
    if (!guided) {
        std::fprintf(f, "ReferenceDate %i %i %i\n", sc.year, sc.month, sc.day);
        std::fprintf(f, "ReferenceTime %i %i %i\n", sc.hour, sc.minute, sc.second);
    }
    std::fprintf(f, "NoiseLevel %i\n", noise_level);
    std::fprintf(f, "MaxStarDiameter %.1f\n", 5.0);
    std::fprintf(f, "MinStarDiameter %.1f\n", 2.0);
    std::fprintf(f, "VideoBrightness %i\n", 128);
    std::fprintf(f, "VideoContrast %i\n", 128);
    std::fprintf(f, "CenterOfPlate %4.0f %4.0f\n", renderer.width() / 2.0, renderer.height() / 2.0);
    std::fprintf(f, "OrderOfPlateConstants %i\n", sc.k1 != 0 ? 3 : 1);
    std::fprintf(f, "NumOfRefStars %i\n", count);
    for (int i = 0; i < count; ++i) {
        const MeasuredStar& s = stars[i];
        char sum[16];
        if (s.sum > 0)
            std::snprintf(sum, sizeof sum, "%5i", s.sum);
        else
            std::snprintf(sum, sizeof sum, "  ---");
        // "%8.4f" must not round a right ascension up to 24.
        const double ra = std::min(s.ra_hours, 23.9999);
        std::fprintf(f, "RefStar%i %4.1f %4.1f %s %8.4f %8.4f %6.2f %6.2f\n", i + 1, s.mag, s.bv,
                     sum, ra, s.dec_deg, s.x_px, s.y_px);
    }
    // Buffered text may reach the disk only in fclose, so its result counts as well as ferror.
    // fclose stands first in the test so that the file is closed even after an earlier write
    // error.
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::snprintf(error, error_size, "cannot write reference star file '%s'", path);
        return false;
    }
    return true;
}

} // namespace skysim
