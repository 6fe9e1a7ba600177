// Star detection and photometry on snapshots rendered by the sky simulator: a fixed and a guided
// camera at two noise levels, stars near the plate circle's edge, a saturated star and a close
// pair. Centroids of isolated unsaturated stars against the simulator's truth, and the order of
// the pixel sums against the catalog magnitudes.
#include "kalibron/measure/star_detection.h"
#include "kalibron/measure/star_image.h"
#include "kalibron/measure/star_measurement.h"
#include "skysim/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

struct PlacedStar {
    double x, y; // wanted pixel position
    double peak; // wanted peak above the sky, grey levels
    bool isolated;
};

std::unique_ptr<skysim::Scenario> scenario(skysim::Tracking tracking, double read_noise,
                                           double psf_sigma_px) {
    auto sc = std::make_unique<skysim::Scenario>();
    sc->standard = skysim::VideoStandard::Pal;
    sc->grab_scale = 1;
    sc->duration_s = 0.2;
    sc->centre_is_radec = true;
    sc->centre_a = 5.6;
    sc->centre_b = 10.0;
    sc->fov_deg = 30;
    sc->rotation_deg = 7;
    sc->tracking = tracking;
    sc->background = 30;
    sc->read_noise = read_noise;
    sc->shot_gain = 0.05;
    sc->limiting_mag = 8;
    sc->psf_sigma_px = psf_sigma_px;
    sc->seed = 11;
    return sc;
}

// Isolated stars on a grid with sub-pixel offsets, brightness spread over a factor of six; stars
// near the plate circle's edge; a saturated star; a pair 2.5 pixels apart.
std::vector<PlacedStar> placed_stars() {
    std::vector<PlacedStar> stars;
    int i = 0;
    for (int gy = 0; gy < 9; ++gy)
        for (int gx = 0; gx < 9; ++gx, ++i) {
            const double x = 96 + gx * 24 + 0.37 * ((i * 7) % 5) - 0.61;
            const double y = 48 + gy * 24 + 0.29 * ((i * 3) % 7) - 0.83;
            if ((x - 192) * (x - 192) + (y - 144) * (y - 144) > 125.0 * 125.0) continue;
            stars.push_back({x, y, 20.0 + 180.0 * ((i * 37) % 81) / 80.0, true});
        }
    for (double a : {0.3, 1.9, 3.5, 5.0}) // 136 px from the centre of a circle of 144
        stars.push_back({192 + 136 * std::cos(a), 144 + 136 * std::sin(a), 60, true});
    stars.push_back({80.4, 150.3, 600, false}); // saturated
    stars.push_back({150.2, 255.6, 80, false}); // a close pair
    stars.push_back({152.7, 255.6, 60, false});
    return stars;
}

struct Truth {
    double x, y, mag;
    bool isolated;
};

// Builds the catalog for the wanted positions and renders frame 0; returns the frame and the
// truth (positions from the simulator's own projection of the catalog records).
bool render_snapshot(const skysim::Scenario& sc, std::vector<std::uint8_t>& frame,
                     std::vector<Truth>& truth) {
    char error[256] = {};
    skysim::Renderer geometry;
    if (!geometry.init(sc, {}, error, sizeof error)) return false;
    const double f0 = geometry.flux_of_mag(0.0);
    const double peak_per_flux = 1.0 / (2.0 * M_PI * sc.psf_sigma_px * sc.psf_sigma_px);
    std::vector<skysim::CatalogStar> catalog;
    const std::vector<PlacedStar> placed = placed_stars();
    for (size_t i = 0; i < placed.size(); ++i) {
        double ra = 0, dec = 0;
        geometry.pixel_to_sky(0.0, placed[i].x, placed[i].y, ra, dec);
        const double flux = placed[i].peak / peak_per_flux;
        skysim::CatalogStar s;
        s.number = static_cast<int>(i + 1);
        s.mag = static_cast<float>(-2.5 * std::log10(flux / f0));
        s.ra_hours = static_cast<float>(ra);
        s.dec_deg = static_cast<float>(dec);
        catalog.push_back(s);
    }
    std::sort(catalog.begin(), catalog.end(),
              [](const auto& a, const auto& b) { return a.mag < b.mag; });
    skysim::Renderer renderer;
    if (!renderer.init(sc, catalog, error, sizeof error)) return false;
    frame.assign(static_cast<size_t>(renderer.grab_width()) * renderer.grab_height(), 0);
    skysim::FrameInfo info;
    renderer.render(0, frame.data(), info);
    for (const skysim::CatalogStar& s : catalog) {
        double x = 0, y = 0;
        if (!renderer.sky_to_pixel(renderer.frame_time_s(0), s.ra_hours, s.dec_deg, x, y)) continue;
        const PlacedStar& p = placed[static_cast<size_t>(s.number - 1)];
        truth.push_back({x, y, s.mag, p.isolated});
    }
    return true;
}

// Spearman's rank correlation of two equally long series (no ties expected).
double rank_correlation(const std::vector<double>& a, const std::vector<double>& b) {
    auto ranks = [](const std::vector<double>& v) {
        std::vector<size_t> order(v.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](size_t i, size_t j) { return v[i] < v[j]; });
        std::vector<double> r(v.size());
        for (size_t k = 0; k < order.size(); ++k) r[order[k]] = static_cast<double>(k);
        return r;
    };
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    const double n = static_cast<double>(a.size());
    double d2 = 0;
    for (size_t i = 0; i < a.size(); ++i) d2 += (ra[i] - rb[i]) * (ra[i] - rb[i]);
    return 1.0 - 6.0 * d2 / (n * (n * n - 1.0));
}

TEST(StarSnapshot, CentroidsMatchTheTruthAndSumsFollowTheMagnitudes) {
    const int width = 384, height = 288;
    const kalibron::measure::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
    const double psf = 1.0; // working pixels
    for (skysim::Tracking tracking : {skysim::Tracking::Fixed, skysim::Tracking::Guided}) {
        for (double noise : {1.0, 3.0}) {
            SCOPED_TRACE(::testing::Message()
                         << (tracking == skysim::Tracking::Fixed ? "fixed" : "guided")
                         << " read noise " << noise);
            auto sc = scenario(tracking, noise, psf);
            std::vector<std::uint8_t> frame;
            std::vector<Truth> truth;
            ASSERT_TRUE(render_snapshot(*sc, frame, truth));
            const core::GreyView image{frame.data(), width, height, width};
            std::vector<std::uint8_t> star_pixels(frame.size());
            const core::GreyView star_image{star_pixels.data(), width, height, width};
            const core::GreyView none{};
            kalibron::measure::build_star_image(image, none, circle, 10, star_image, none);
            auto stars = std::make_unique<kalibron::measure::DetectedStars>();
            const int count = kalibron::measure::detect_stars(star_image, 10, none, *stars);
            ASSERT_GT(count, 60);

            // Stars whose blob holds at least this weight (above the noise level) are clearly
            // detected; fainter ones are a pixel or two at the threshold.
            constexpr float clear_weight = 40.0f;
            int checked = 0, faint = 0, special_found = 0;
            double worst = 0, worst_faint = 0;
            std::vector<double> sums, mags;
            for (const Truth& t : truth) {
                if (!kalibron::measure::inside_plate_circle(circle, static_cast<int>(t.x),
                                                            static_cast<int>(t.y)))
                    continue;
                int best = -1;
                double best_d2 = 1e9;
                for (int i = 0; i < count; ++i) {
                    const double dx = stars->x_px[i] - t.x, dy = stars->y_px[i] - t.y;
                    if (dx * dx + dy * dy < best_d2) best_d2 = dx * dx + dy * dy, best = i;
                }
                if (!t.isolated) {
                    // The saturated star and the close pair: detected as one blob near them, or
                    // dropped when the blob reaches 6 pixels from its first pixel.
                    if (best_d2 < 4.0) ++special_found;
                    continue;
                }
                ASSERT_GE(best, 0);
                ASSERT_LT(best_d2, 1.0) << "no detection near " << t.x << ", " << t.y;
                const double dx = stars->x_px[best] - t.x, dy = stars->y_px[best] - t.y;
                const double error = std::max(std::fabs(dx), std::fabs(dy));
                if (stars->weight[best] >= clear_weight) {
                    // Quarter-pixel centroids of a clearly detected star.
                    EXPECT_LE(error, 0.2) << "star at " << t.x << ", " << t.y << " weight "
                                          << stars->weight[best] << " dx " << dx << " dy " << dy;
                    worst = std::max(worst, error);
                    ++checked;
                } else {
                    worst_faint = std::max(worst_faint, error);
                    ++faint;
                }
                const auto m = kalibron::measure::measure_star(
                    image, circle, static_cast<int>(std::floor(stars->x_px[best])),
                    static_cast<int>(std::floor(stars->y_px[best])));
                sums.push_back(m.pixel_sum);
                mags.push_back(t.mag);
            }
            EXPECT_GE(checked, 50);
            // The pair merges into one blob between its stars (1.25 px from each).
            EXPECT_GE(special_found, 2);
            EXPECT_EQ(frame[static_cast<size_t>(150) * width + 80], 255); // the saturated star
            // Brighter stars (smaller magnitudes) have larger sums.
            const double rho = -rank_correlation(sums, mags);
            EXPECT_GT(rho, 0.9);
            std::printf(
                "[ snapshot ] %s noise %.0f: %d clear stars, worst centroid error %.3f px; "
                "%d faint, worst %.3f px; rank correlation of the sums %.3f; saturated and pair "
                "found %d/3\n",
                tracking == skysim::Tracking::Fixed ? "fixed" : "guided", noise, checked, worst,
                faint, worst_faint, rho, special_found);
        }
    }
}

} // namespace
