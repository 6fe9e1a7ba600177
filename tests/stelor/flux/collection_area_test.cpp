// The collection area of the field against an independent computation: the rays of the camera's
// own gnomonic geometry are intersected with the 100-km shell above a spherical Earth and the
// area of the patch they enclose is summed over a fine grid of the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/astro/local_sidereal_time.h"
#include "stelor/flux/collection_area.h"
#include "stelor/flux/sky_camera.h"

namespace {

using flux_test::SkyCamera;
using flux_test::Vec;

constexpr int year = 2020, month = 8, day = 12;
constexpr double longitude_deg = 11.6;

struct Independent {
    double area_km2 = 0.0;      // on the shell
    double corrected_km2 = 0.0; // each part weighted by 3^(-5 log10(D/100))
    double solid_angle_deg2 = 0.0;
};

// Where the ray from the observer (at the Earth's surface, z up) meets the shell of radius
// R + h, and the range to it.
Vec on_shell(Vec d, double& range) {
    const double r = 6371.0, shell = 6471.0;
    const Vec o{0.0, 0.0, r};
    const double b = dot(o, d);
    range = -b + std::sqrt(b * b - dot(o, o) + shell * shell);
    return o + range * d;
}

// Solid angle of the spherical triangle of three unit vectors (Van Oosterom & Strackee, IEEE
// Trans. Biomed. Eng. 30, 125 (1983)).
double triangle_solid_angle(Vec a, Vec b, Vec c) {
    const double num = std::fabs(dot(a, cross(b, c)));
    const double den = 1.0 + dot(a, b) + dot(b, c) + dot(c, a);
    return 2.0 * std::atan2(num, den);
}

// The field edge to edge, `steps` sub-cells per pixel side.
Independent integrate(const SkyCamera& cam, int steps) {
    Independent out;
    const int nx = cam.width * steps, ny = cam.height * steps;
    std::vector<Vec> row0(nx + 1), row1(nx + 1), dir0(nx + 1), dir1(nx + 1);
    std::vector<double> range0(nx + 1), range1(nx + 1);
    auto fill = [&](int j, std::vector<Vec>& p, std::vector<Vec>& d, std::vector<double>& rg) {
        const double y = -0.5 + static_cast<double>(j) / steps;
        for (int i = 0; i <= nx; ++i) {
            d[i] = cam.direction(-0.5 + static_cast<double>(i) / steps, y);
            p[i] = on_shell(d[i], rg[i]);
        }
    };
    fill(0, row0, dir0, range0);
    for (int j = 1; j <= ny; ++j) {
        fill(j, row1, dir1, range1);
        for (int i = 0; i < nx; ++i) {
            const double quad =
                0.5 * std::sqrt(dot(cross(row1[i + 1] - row0[i], row1[i] - row0[i + 1]),
                                    cross(row1[i + 1] - row0[i], row1[i] - row0[i + 1])));
            const double range = (range0[i] + range0[i + 1] + range1[i] + range1[i + 1]) / 4.0;
            out.area_km2 += quad;
            out.corrected_km2 += quad / std::pow(3.0, 5.0 * std::log10(range / 100.0));
            out.solid_angle_deg2 += (triangle_solid_angle(dir0[i], dir0[i + 1], dir1[i + 1]) +
                                     triangle_solid_angle(dir0[i], dir1[i + 1], dir1[i])) /
                                    (flux_test::deg * flux_test::deg);
        }
        row0.swap(row1);
        dir0.swap(dir1);
        range0.swap(range1);
    }
    return out;
}

SkyCamera camera(double alt, double az, double fov) {
    SkyCamera cam;
    cam.lat_deg = 48.1;
    cam.alt_deg = alt;
    cam.az_deg = az;
    cam.fov_deg = fov;
    cam.lst_hours = astro::local_sidereal_time_0h(day, month, year, longitude_deg);
    return cam;
}

struct Pointing {
    double alt_deg, az_deg, fov_deg;
    // Relative tolerance. Measured: the per-pixel approximation of the solid angle and the
    // layer area is 0.045 % (zenith) to 0.065 % (20 deg) too large for a 30 deg field, and
    // 0.0006 % for a 10 deg field; the corrected area and the field follow within 0.043 %.
    double tolerance;
};

class CollectionAreaAgainstIntegration : public ::testing::TestWithParam<Pointing> {};

TEST_P(CollectionAreaAgainstIntegration, AgreesWithTheShellPatch) {
    const Pointing p = GetParam();
    const SkyCamera cam = camera(p.alt_deg, p.az_deg, p.fov_deg);
    auto plate = cam.plate(longitude_deg);
    astro::MappingState mapping; // guided: the plate's own instant
    stelor::flux::CollectionInput input;
    stelor::flux::CollectionGrid grid;
    stelor::flux::CollectionTotals totals;
    ASSERT_EQ(
        stelor::flux::start_collection_area(*plate, mapping, year, month, day, input, grid, totals),
        stelor::flux::CollectionStatus::ok);
    const Independent exact = integrate(cam, 2);
    const double area_error = totals.collection_area_km2 / exact.area_km2 - 1.0;
    const double corrected_error = totals.corrected_collection_area_km2 / exact.corrected_km2 - 1.0;
    const double field_error = totals.field_area_deg2 / exact.solid_angle_deg2 - 1.0;
    std::printf("alt %4.0f fov %4.0f: area %9.1f km2 (exact %9.1f, %+.4f%%), corrected %8.1f "
                "(%+.4f%%), field %7.2f deg2 (%+.4f%%)\n",
                p.alt_deg, p.fov_deg, totals.collection_area_km2, exact.area_km2, 100 * area_error,
                totals.corrected_collection_area_km2, 100 * corrected_error, totals.field_area_deg2,
                100 * field_error);
    EXPECT_LT(std::fabs(area_error), p.tolerance);
    EXPECT_LT(std::fabs(corrected_error), p.tolerance);
    EXPECT_LT(std::fabs(field_error), p.tolerance);
    // The plate record carries the totals.
    EXPECT_EQ(plate->collection_area_km2, totals.collection_area_km2);
    EXPECT_EQ(plate->corrected_collection_area_km2, totals.corrected_collection_area_km2);
    EXPECT_EQ(plate->field_area_deg2, totals.field_area_deg2);

    // The cells cover the same field: their solid angles add up to it.
    double cells_sr = 0.0;
    for (int i = 0; i < grid.cells_x * grid.cells_y; ++i) cells_sr += grid.cells[i].solid_angle_sr;
    const double cells_error =
        cells_sr / (exact.solid_angle_deg2 * flux_test::deg * flux_test::deg) - 1.0;
    EXPECT_LT(std::fabs(cells_error), p.tolerance) << cells_error;
}

INSTANTIATE_TEST_SUITE_P(Pointings, CollectionAreaAgainstIntegration,
                         ::testing::Values(Pointing{90, 0, 30, 1e-3}, Pointing{45, 90, 30, 1e-3},
                                           Pointing{20, 200, 30, 1e-3}, Pointing{90, 0, 10, 3e-5},
                                           Pointing{45, 90, 10, 3e-5},
                                           Pointing{20, 200, 10, 3e-5}));

TEST(CollectionArea, CellsHoldTheirGeometry) {
    const SkyCamera cam = camera(45, 90, 30);
    auto plate = cam.plate(longitude_deg);
    astro::MappingState mapping;
    stelor::flux::CollectionInput input;
    // A mask that lets through the left half of every cell in the top half of the picture.
    std::vector<std::uint8_t> mask(384 * 288, 255);
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 384; ++x)
            if (x % 4 >= 2) mask[y * 384 + x] = 0;
    input.input_mask = mask.data();
    stelor::flux::CollectionGrid grid;
    stelor::flux::CollectionTotals totals;
    ASSERT_EQ(
        stelor::flux::start_collection_area(*plate, mapping, year, month, day, input, grid, totals),
        stelor::flux::CollectionStatus::ok);
    ASSERT_EQ(grid.cells_x, 96);
    ASSERT_EQ(grid.cells_y, 72);
    // Cell (48, 10) of the top half and (48, 60) of the bottom: zenith distance of the centre
    // from the camera's own geometry, distance factor 100/D100, half the solid angle masked.
    for (int cy : {10, 60}) {
        const stelor::flux::CollectionCell& c = grid.cells[cy * 96 + 48];
        const Vec d = cam.direction(4 * 48 + 1.5, 4 * cy + 1.5);
        const double z = std::acos(d.z);
        EXPECT_NEAR(c.zenith_rad, z, 2e-5);
        double range = 0;
        on_shell(d, range);
        EXPECT_NEAR(grid.distance_factor[cy * 96 + 48], 100.0 / range, 1e-5);
        const double pixel = cam.scale(); // tangent units per pixel, nearly radians here
        const double open = cy < 36 ? 0.5 : 1.0;
        const double near_axis = std::pow(4.0 * pixel, 2) * open;
        EXPECT_NEAR(c.solid_angle_sr / near_axis, 1.0, 0.1) << cy;
        // 8 PAL frames over the angle of 8 pixels, seconds per degree.
        EXPECT_NEAR(c.seconds_per_deg, 0.32 / (8.0 * pixel / flux_test::deg), 0.32 * 0.1);
    }
    // Half of the top half is masked: the layer area drops accordingly.
    stelor::flux::CollectionInput open;
    stelor::flux::CollectionTotals unmasked;
    stelor::flux::CollectionGrid other;
    ASSERT_EQ(stelor::flux::start_collection_area(*plate, mapping, year, month, day, open, other,
                                                  unmasked),
              stelor::flux::CollectionStatus::ok);
    EXPECT_LT(totals.collection_area_km2, unmasked.collection_area_km2);
    EXPECT_GT(totals.collection_area_km2, 0.5 * unmasked.collection_area_km2);
}

TEST(CollectionArea, AFieldBelowTheHorizonNeedsAMask) {
    // Axis at 10 deg with a 30 deg field: the bottom rows look below the horizon.
    const SkyCamera cam = camera(10, 180, 30);
    auto plate = cam.plate(longitude_deg);
    astro::MappingState mapping;
    stelor::flux::CollectionInput input;
    stelor::flux::CollectionGrid grid;
    stelor::flux::CollectionTotals totals;
    EXPECT_EQ(
        stelor::flux::start_collection_area(*plate, mapping, year, month, day, input, grid, totals),
        stelor::flux::CollectionStatus::below_horizon);
    // Masking every pixel at or below the horizon (by the camera's own geometry) starts it; one
    // pixel below it left open stops it again.
    std::vector<std::uint8_t> mask(384 * 288, 255);
    int last_open_below = -1;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 384; ++x)
            if (cam.direction(x, y).z <= 0.002) {
                mask[y * 384 + x] = 0;
                last_open_below = y * 384 + x;
            }
    input.input_mask = mask.data();
    EXPECT_EQ(
        stelor::flux::start_collection_area(*plate, mapping, year, month, day, input, grid, totals),
        stelor::flux::CollectionStatus::ok);
    // Cells whose centre is below the horizon see nothing and keep the factor 1.
    const stelor::flux::CollectionCell& bottom = grid.cells[71 * 96 + 48];
    EXPECT_FLOAT_EQ(bottom.zenith_rad, static_cast<float>(M_PI / 2));
    EXPECT_EQ(bottom.solid_angle_sr, 0.0f);
    EXPECT_EQ(grid.distance_factor[71 * 96 + 48], 1.0f);
    ASSERT_GE(last_open_below, 0);
    mask[last_open_below] = 255;
    EXPECT_EQ(
        stelor::flux::start_collection_area(*plate, mapping, year, month, day, input, grid, totals),
        stelor::flux::CollectionStatus::below_horizon);
}

} // namespace
