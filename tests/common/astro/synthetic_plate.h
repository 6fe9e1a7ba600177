// A known camera model for the plate tests: a gnomonic projection about a tangent point with a
// rotation, a pixel scale and a mild cubic (barrel) distortion, defined in the pixel-to-sky
// direction so that any pixel's true sky position is exact.
#pragma once

#include "common/astro/plate.h"
#include "common/core/message_sink.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace astro_test {

struct CameraModel {
    double ra0_hours = 5.5;
    double dec0_deg = 30.0;
    double scale_deg_per_px = 0.1;
    double rotation_deg = 10.0;
    double centre_x = 192.0;
    double centre_y = 144.0;
    double k_per_px2 = 1.25e-7; // 1 pixel of distortion 200 pixels from the centre

    void sky(double x, double y, double& ra_hours, double& dec_deg) const {
        const double pi = 3.141592653589793;
        double dx = x - centre_x, dy = y - centre_y;
        const double r2 = dx * dx + dy * dy;
        dx *= 1.0 + k_per_px2 * r2;
        dy *= 1.0 + k_per_px2 * r2;
        const double rot = rotation_deg * pi / 180.0;
        const double s = scale_deg_per_px * pi / 180.0;
        // Standard coordinates: xi to the east (left in the image), eta to the north (up).
        const double xi = -s * (std::cos(rot) * dx - std::sin(rot) * dy);
        const double eta = -s * (std::sin(rot) * dx + std::cos(rot) * dy);
        const double a0 = ra0_hours * pi / 12.0, d0 = dec0_deg * pi / 180.0;
        const double denominator = std::cos(d0) - eta * std::sin(d0);
        double ra = a0 + std::atan2(xi, denominator);
        const double dec = std::atan2(std::sin(d0) + eta * std::cos(d0),
                                      std::sqrt(xi * xi + denominator * denominator));
        ra = std::fmod(ra + 4.0 * pi, 2.0 * pi);
        ra_hours = ra * 12.0 / pi;
        dec_deg = dec * 180.0 / pi;
    }
};

inline std::unique_ptr<astro::Plate> make_plate() {
    return std::make_unique<astro::Plate>();
}

// Places n stars spread over the image (a scrambled grid), with catalog positions from the model
// and pixel sums following mag = -2.5 log10(sum) + 12.
inline void place_stars(astro::Plate& plate, const CameraModel& model, int n, int width = 384,
                        int height = 288) {
    plate.star_count = n;
    for (int i = 0; i < n; ++i) {
        const double u = std::fmod(0.5 + i * 0.6180339887, 1.0);
        const double v = std::fmod(0.5 + i * 0.7548776662 + 0.1 * i / n, 1.0);
        astro::ReferenceStar& star = plate.stars[i];
        star.x = static_cast<float>(5.0 + u * (width - 10));
        star.y = static_cast<float>(5.0 + v * (height - 10));
        double ra = 0, dec = 0;
        model.sky(star.x, star.y, ra, dec);
        star.ra_hours = static_cast<float>(ra);
        star.dec_deg = static_cast<float>(dec);
        star.mag = static_cast<float>(1.0 + 5.0 * std::fmod(i * 0.37, 1.0));
        star.bv = static_cast<float>(std::fmod(i * 0.29, 1.5) - 0.2);
        star.sum = static_cast<int>(std::pow(10.0, (12.0 - star.mag) / 2.5));
    }
}

class CollectingSink : public core::MessageSink {
  public:
    void message(const char* text) override { lines.emplace_back(text); }
    std::string all() const {
        std::string s;
        for (const auto& l : lines) s += l;
        return s;
    }
    std::vector<std::string> lines;
};

} // namespace astro_test
