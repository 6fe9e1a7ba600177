// Automatic field identification on simulated snapshots: pointings all over the sky, turned
// cameras, narrow and wide fields and lens distortion give the camera's axis; a snapshot
// without stars gives no solution.
#include "common/astro/position_error.h"
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/field_solver.h"
#include "kalibron/measure/star_detection.h"
#include "kalibron/measure/star_image.h"
#include "skysim/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

namespace m = kalibron::measure;

struct Case {
    double ra_hours, dec_deg, fov_deg, rotation_deg, k1, dim;
};

class FieldSolver : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        catalog_ = new m::ToolCatalog;
        char message[260];
        if (!astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", catalog_->records, message,
                                      sizeof message)) {
            catalog_->records.count = 0;
            return;
        }
        m::compute_catalog_directions(*catalog_);
        index_ = new m::SolverIndex;
        m::build_solver_index(*catalog_, *index_);
    }
    static void TearDownTestSuite() {
        delete index_;
        delete catalog_;
    }
    void SetUp() override {
        if (catalog_->records.count == 0) GTEST_SKIP() << "no catalog";
    }

    // Renders the case, detects its stars and solves; returns false when rendering fails.
    bool solve(const Case& c, m::FieldSolution& solution, double& centre_error_deg,
               int& near_overlay) {
        skysim::Scenario sc;
        sc.duration_s = 0.2;
        sc.year = 2020, sc.month = 12, sc.day = 15, sc.hour = 22;
        sc.centre_is_radec = true;
        sc.centre_a = c.ra_hours;
        sc.centre_b = c.dec_deg;
        sc.fov_deg = c.fov_deg;
        sc.rotation_deg = c.rotation_deg;
        sc.k1 = c.k1;
        sc.read_noise = 1.5;
        sc.shot_gain = 0.3;
        sc.limiting_mag = 6.5;
        if (c.dim > 0) {
            sc.dims[0] = {0.0, 10.0, c.dim, 0.0};
            sc.dim_count = 1;
        }
        std::vector<skysim::CatalogStar> stars;
        for (int i = 0; i < catalog_->records.count; ++i) {
            const astro::CatalogRecord& r = catalog_->records.records[i];
            stars.push_back({r.number, r.magnitude, r.ra_hours, r.dec_deg, r.b_v});
        }
        skysim::Renderer renderer;
        char error[256] = {};
        if (!renderer.init(sc, stars, error, sizeof error)) return false;
        const int w = renderer.width(), h = renderer.height();
        std::vector<std::uint8_t> frame(static_cast<size_t>(w) * h), star(frame.size());
        skysim::FrameInfo info;
        renderer.render(0, frame.data(), info);
        const core::GreyView image{frame.data(), w, h, w}, star_image{star.data(), w, h, w};
        const m::PlateCircle circle{static_cast<float>(w / 2), static_cast<float>(h / 2),
                                    static_cast<float>(h / 2), static_cast<float>(h / 2 * h / 2)};
        m::build_star_image(image, {}, circle, 10, star_image, {});
        auto detected = std::make_unique<m::DetectedStars>();
        m::detect_stars(star_image, 10, {}, *detected);
        m::solve_field(*index_, *detected, circle, solution);
        double ra = 0, dec = 0;
        renderer.pixel_to_sky(0.0, circle.x_px, circle.y_px, ra, dec);
        centre_error_deg =
            astro::position_error_arcmin(solution.field.ra0_hours, solution.field.dec0_deg, ra,
                                         dec) /
            60.0;
        // The overlay as the field stage draws it: catalog stars within a third of the radius
        // of the centre that lie on a detected star.
        auto visible = std::make_unique<m::VisibleList>();
        m::project_catalog(*catalog_, solution.field, circle, w, h, {}, visible.get());
        near_overlay = 0;
        for (int k = 0; k < visible->count; ++k) {
            const m::VisibleStar& v = visible->entries[k];
            if (std::hypot(v.x - circle.x_px, v.y - circle.y_px) > circle.radius_px / 3) continue;
            for (int i = 0; i < detected->count; ++i)
                if (std::hypot(detected->x_px[i] - v.x, detected->y_px[i] - v.y) < 2.5) {
                    ++near_overlay;
                    break;
                }
        }
        return true;
    }

    static m::ToolCatalog* catalog_;
    static m::SolverIndex* index_;
};

m::ToolCatalog* FieldSolver::catalog_ = nullptr;
m::SolverIndex* FieldSolver::index_ = nullptr;

TEST_F(FieldSolver, FindsTheAxisOfTurnedNarrowAndWideFields) {
    const Case cases[] = {
        {5.6, 5.0, 30, 0, 0.0, 0},      {23.15, 20.0, 30, 37, 0.0, 0},
        {20.5, 40.0, 20, 200, 0.0, 0}, {18.0, 60.0, 60, 95, 0.03, 0},
        {2.0, 85.0, 90, 300, 0.03, 0},  {6.0, 20.0, 20, 150, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ra " << c.ra_hours << " dec " << c.dec_deg
                                          << " fov " << c.fov_deg << " rot " << c.rotation_deg);
        m::FieldSolution s;
        double error_deg = 0;
        int near = 0;
        ASSERT_TRUE(solve(c, s, error_deg, near));
        EXPECT_TRUE(s.found);
        if (!s.found) continue;
        std::printf("[ solver ] %5.2fh %+5.1f fov %3.0f rot %3.0f: %d pairs, rms %.2f px, centre "
                    "%.4f deg off, field %.1f tilt %d, %d overlay hits, %d tries\n",
                    c.ra_hours, c.dec_deg, c.fov_deg, c.rotation_deg, s.pair_count, s.rms_px,
                    error_deg, s.field.field_deg, s.field.tilt_deg, near, s.tried);
        // Within a pixel (the plate fit of the selection refines it).
        EXPECT_LT(error_deg, c.fov_deg / 288.0);
        EXPECT_GE(near, 2);
    }
}

TEST_F(FieldSolver, NoSolutionUnderThickCloud) {
    m::FieldSolution s;
    double error_deg = 0;
    int near = 0;
    ASSERT_TRUE(solve({5.6, 5.0, 30, 0, 0.0, 0.01}, s, error_deg, near));
    EXPECT_FALSE(s.found);
}

} // namespace
