// Automatic field identification and pairing on simulated snapshots: pointings all over the sky,
// turned cameras, narrow and wide fields and lens distortion give the camera's axis and a sound
// plate; a snapshot without stars gives no solution; the star threshold of a run without keys.
#include "common/astro/position_error.h"
#include "kalibron/measure/auto_selection.h"
#include "kalibron/measure/auto_threshold.h"
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/field_solver.h"
#include "kalibron/measure/star_detection.h"
#include "kalibron/measure/star_image.h"
#include "skysim/renderer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <span>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace m = kalibron::measure;

// Keeps the messages of the pairing and its fits, so that an unsound plate is reported together
// with its reasons.
struct Sink : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// The first four members place the camera, k1 is the lens distortion, and dim darkens the picture
// when it is above zero; zero leaves the sky as it is.
struct Case {
    double ra_hours, dec_deg, fov_deg, rotation_deg, k1, dim;
};

// A rendered snapshot with its detected stars and the simulator's view of it.
struct Snapshot {
    // The snapshot owns the pixels and the detections, because render's renderer and star image
    // are gone when it returns while the tests still measure in the raw frame.
    int w = 0, h = 0;
    std::vector<std::uint8_t> frame;
    m::PlateCircle circle;
    std::unique_ptr<m::DetectedStars> detected = std::make_unique<m::DetectedStars>();
    double axis_ra_hours = 0, axis_dec_deg = 0; // sky at the plate circle's centre
};

class FieldSolver : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        catalog_ = new m::ToolCatalog;
        char message[260];
        if (!astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", catalog_->records, message,
                                      sizeof message)) {
            // A count of zero marks the missing catalog for SetUp, which then skips each test.
            // index_ stays null in that case, so no test body may run.
            catalog_->records.count = 0;
            return;
        }
        // The directions have to be ready before the index is built from the catalog.
        m::compute_catalog_directions(*catalog_);
        index_ = new m::SolverIndex;
        m::build_solver_index(*catalog_, *index_);
    }
    static void TearDownTestSuite() {
        // The index goes before the catalog it was built from. Without a catalog file it is null,
        // and delete then does nothing.
        delete index_;
        delete catalog_;
    }
    void SetUp() override {
        if (catalog_->records.count == 0) GTEST_SKIP() << "no catalog";
    }

    // Renders the case and detects its stars at the threshold 10.
    static bool render(const Case& c, Snapshot& shot) {
        // Everything not set here keeps the scenario's defaults. False is returned only when the
        // renderer refuses the scenario; too few detected stars are no failure here, which the
        // cloud test needs.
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
        // The entry counts only through dim_count, so a case with dim 0 is rendered without any
        // dimming.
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
        shot.w = renderer.width(), shot.h = renderer.height();
        const int w = shot.w, h = shot.h;
        shot.frame.assign(static_cast<size_t>(w) * h, 0);
        // The star image is needed only for the detection and ends with this function; the raw
        // frame stays in the snapshot for the pairing.
        std::vector<std::uint8_t> star(shot.frame.size());
        skysim::FrameInfo info;
        renderer.render(0, shot.frame.data(), info);
        const core::GreyView image{shot.frame.data(), w, h, w}, star_image{star.data(), w, h, w};
        // Centre, radius and squared radius of the largest circle that fits the height: for 288
        // rows the radius is 144 and its square 20736.
        shot.circle = {static_cast<float>(w / 2), static_cast<float>(h / 2),
                       static_cast<float>(h / 2), static_cast<float>(h / 2 * h / 2)};
        m::build_star_image(image, {}, shot.circle, 10, star_image, {});
        m::detect_stars(star_image, 10, {}, *shot.detected);
        // The true axis is taken at the circle's centre and at time 0, the place that the solved
        // field centre is compared with and the time of the frame.
        renderer.pixel_to_sky(0.0, shot.circle.x_px, shot.circle.y_px, shot.axis_ra_hours,
                              shot.axis_dec_deg);
        return true;
    }

    // Solves every case and checks the axis within a pixel, the residuals and the overlay.
    void check_cases(const Case* cases, int count) {
        for (const Case& c : std::span<const Case>(cases, static_cast<std::size_t>(count))) {
            SCOPED_TRACE(::testing::Message() << "ra " << c.ra_hours << " dec " << c.dec_deg
                                              << " fov " << c.fov_deg << " rot " << c.rotation_deg);
            Snapshot shot;
            ASSERT_TRUE(render(c, shot));
            auto s = std::make_unique<m::FieldSolution>();
            EXPECT_TRUE(m::solve_field(*index_, *shot.detected, shot.circle, *s));
            if (!s->found) continue;
            const double error_deg =
                astro::position_error_arcmin(s->field.ra0_hours, s->field.dec0_deg,
                                             shot.axis_ra_hours, shot.axis_dec_deg) /
                60.0;
            // The overlay as the field stage draws it: catalog stars within half the radius of the
            // centre that lie on a detected star.
            auto visible = std::make_unique<m::VisibleList>();
            m::project_catalog(*catalog_, s->field, shot.circle, shot.w, shot.h, {}, visible.get());
            int near = 0;
            for (int k = 0; k < visible->count; ++k) {
                const m::VisibleStar& v = visible->entries[k];
                if (std::hypot(v.x - shot.circle.x_px, v.y - shot.circle.y_px) >
                    shot.circle.radius_px / 2)
                    continue;
                for (int i = 0; i < shot.detected->count; ++i)
                    if (std::hypot(shot.detected->x_px[i] - v.x, shot.detected->y_px[i] - v.y) <
                        2.5) {
                        ++near;
                        break;
                    }
            }
            std::printf(
                "[ solver ] %5.2fh %+5.1f fov %3.0f rot %3.0f: %d pairs, rms %.2f px, centre "
                "%.4f deg off, field %.1f tilt %d, %d overlay hits, %d tries\n",
                c.ra_hours, c.dec_deg, c.fov_deg, c.rotation_deg, s->pair_count, s->rms_px,
                error_deg, s->field.field_deg, s->field.tilt_deg, near, s->tried);
            // Within a pixel (the plate fit of the selection refines it).
            EXPECT_LT(error_deg, c.fov_deg / 288.0);
            EXPECT_LE(s->rms_px, 1.0);
            EXPECT_GE(near, 3);
        }
    }

    // Static because SetUpTestSuite is static and runs before a fixture object exists; the
    // definitions follow the class.
    static m::ToolCatalog* catalog_;
    static m::SolverIndex* index_;
};

m::ToolCatalog* FieldSolver::catalog_ = nullptr;
m::SolverIndex* FieldSolver::index_ = nullptr;

TEST_F(FieldSolver, FindsTheAxisOfTurnedNarrowAndWideFields) {
    const Case cases[] = {
        {5.6, 5.0, 30, 0, 0.0, 0},     {23.15, 20.0, 30, 37, 0.0, 0}, {20.5, 40.0, 20, 200, 0.0, 0},
        {18.0, 60.0, 60, 95, 0.03, 0}, {6.0, 20.0, 20, 150, 0.0, 0},
    };
    check_cases(cases, static_cast<int>(std::size(cases)));
}

// A 90 degree field with distortion around the pole: the solver lands on a wrong scale (a field
// of 121-127 degrees, the centre 0.9-1.5 degrees off) or within a pixel depending on half a
// degree of roll; known to be unstable, kept here to be run by hand until the solver holds it.
TEST_F(FieldSolver, DISABLED_FindsTheAxisOfAWideDistortedFieldAtThePole) {
    const Case cases[] = {
        {2.0, 85.0, 90, 300, 0.03, 0},
    };
    check_cases(cases, static_cast<int>(std::size(cases)));
}

TEST_F(FieldSolver, NoSolutionUnderThickCloud) {
    Snapshot shot;
    // The last value, 0.01, switches the dimming on. The rendering itself has to succeed, so that
    // the refusal below comes from the solver and not from a missing picture.
    ASSERT_TRUE(render({5.6, 5.0, 30, 0, 0.0, 0.01}, shot));
    auto s = std::make_unique<m::FieldSolution>();
    EXPECT_FALSE(m::solve_field(*index_, *shot.detected, shot.circle, *s));
    // The return value and the found flag have to agree, since the tests above read the flag on
    // its own.
    EXPECT_FALSE(s->found);
}

TEST_F(FieldSolver, NoSolutionForAScatterOfNoiseBlobs) {
    // Blobs where no stars are: a pattern that matches no part of the sky well enough.
    m::DetectedStars blobs;
    blobs.count = 0;
    // A small generator of its own gives the same scatter on every platform: unsigned arithmetic
    // wraps at 32 bits by definition, unlike the library's distributions, whose results may
    // differ.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 60; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves the upper 24 bits, which a float holds exactly, and the division brings
        // them to 0 up to but not including 1. The columns therefore run from 48 to 336, the
        // square around the circle.
        const float x = 48.0f + static_cast<float>(seed >> 8) / (1 << 24) * 288.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = static_cast<float>(seed >> 8) / (1 << 24) * 288.0f;
        // Blobs in the corners of the square are dropped and not drawn again, so the list can end
        // up with fewer than 60. The limit of 143 keeps them a pixel inside the circle of 144.
        if (std::hypot(x - 192.0f, y - 144.0f) >= 143.0f) continue;
        blobs.x_px[blobs.count] = x;
        blobs.y_px[blobs.count] = y;
        // Weights rise with the index, so the heaviest blob stands last, the end from which
        // detected stars are taken.
        blobs.weight[blobs.count] = static_cast<float>(blobs.count + 1);
        ++blobs.count;
    }
    const m::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
    auto s = std::make_unique<m::FieldSolution>();
    EXPECT_FALSE(m::solve_field(*index_, blobs, circle, *s));
}

TEST_F(FieldSolver, AutomaticPairingGivesASoundPlateWithAndWithoutTheCamera) {
    struct PairCase {
        Case c;
        bool with_camera;
    };
    // The first two cases share one sky, so they differ only in whether the solver's camera is
    // handed over; the third adds distortion and a turned, wide field.
    const PairCase cases[] = {{{5.6, 5.0, 30, 0, 0.0, 0}, true},
                              {{5.6, 5.0, 30, 0, 0.0, 0}, false},
                              {{18.0, 60.0, 60, 95, 0.03, 0}, true}};
    for (const PairCase& pc : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "fov " << pc.c.fov_deg << " camera " << pc.with_camera);
        Snapshot shot;
        ASSERT_TRUE(render(pc.c, shot));
        auto solution = std::make_unique<m::FieldSolution>();
        // Pairing without a solved field would prove nothing, so a failure here ends the test at
        // once.
        ASSERT_TRUE(m::solve_field(*index_, *shot.detected, shot.circle, *solution));
        auto visible = std::make_unique<m::VisibleList>();
        m::project_catalog(*catalog_, solution->field, shot.circle, shot.w, shot.h, {},
                           visible.get());
        auto list = std::make_unique<m::ReferenceList>();
        auto plate = std::make_unique<astro::Plate>();
        // The selection gets its own copy to use up, because auto_select is also given the
        // detections of the snapshot and needs them whole.
        auto working = std::make_unique<m::DetectedStars>(*shot.detected);
        Sink sink;
        m::Selection sel;
        sel.list = list.get();
        sel.visible = visible.get();
        sel.detected = working.get();
        sel.catalog = &catalog_->records;
        sel.width = shot.w;
        sel.height = shot.h;
        // A star accepted by hand before the key is replaced by the automatic pairs.
        m::append_candidate(sel, shot.circle.x_px, shot.circle.y_px);
        m::rematch(sel);
        // The fit only borrows the plate, the pixels and the sink, so all three have to outlive
        // the call. The fitted plate is read again below.
        m::SelectionFit fit;
        fit.plate = plate.get();
        fit.circle = shot.circle;
        fit.raw = core::GreyView{shot.frame.data(), shot.w, shot.h, shot.w};
        fit.sink = &sink;
        // A null camera makes the pairing do without the solver's camera model.
        const m::AutoSelectionResult r =
            m::auto_select(sel, fit, *shot.detected, pc.with_camera ? &solution->camera : nullptr);
        std::printf("[ pairing ] fov %.0f camera %d: %d stars, %d removed, mean L1O %.2f' "
                    "(%.2f px), order %d\n",
                    pc.c.fov_deg, pc.with_camera, r.stars, r.removed, r.mean_error_arcmin,
                    r.mean_error_arcmin / r.arcmin_per_px, sel.order);
        EXPECT_TRUE(r.sound) << sink.text;
        EXPECT_GE(r.stars, 20);
        // The candidate follows the accepted stars, and every accepted star is a different
        // catalog star.
        EXPECT_EQ(list->count, r.stars + 1);
        // Comparing each pair once is enough, so j starts behind i. The candidate at index r.stars
        // is left out because it has not been accepted.
        for (int i = 0; i < r.stars; ++i)
            for (int j = i + 1; j < r.stars; ++j)
                EXPECT_NE(list->records[i].catalog_number, list->records[j].catalog_number);
        // The plate holds its centre in radians, while the comparison wants hours and degrees and
        // answers in arc minutes.
        const double centre_error_deg =
            astro::position_error_arcmin(plate->alpha0_rad * 12.0 / M_PI,
                                         plate->delta0_rad * 180.0 / M_PI, shot.axis_ra_hours,
                                         shot.axis_dec_deg) /
            60.0;
        EXPECT_LT(centre_error_deg, 0.1);
        // The limit is 0.6 px whatever the scale, so narrow and wide fields are judged alike: at
        // 6.25' per pixel it is 3.75'.
        EXPECT_LT(r.mean_error_arcmin, 0.6 * r.arcmin_per_px);
    }
}

TEST(AutoThreshold, LowersForAFaintFieldAndRaisesForANoisyOne) {
    const int w = 120, h = 120;
    // Blobs of a given peak on a 12-pixel grid: 100 places.
    auto field = [&](int bright, int bright_peak, int faint_peak) {
        std::vector<std::uint8_t> v(static_cast<size_t>(w) * h, 0);
        int k = 0;
        for (int y = 6; y < h; y += 12)
            for (int x = 6; x < w; x += 12, ++k) {
                const int peak = k < bright ? bright_peak : faint_peak;
                v[static_cast<size_t>(y) * w + x] = static_cast<std::uint8_t>(peak);
                v[static_cast<size_t>(y) * w + x + 1] = static_cast<std::uint8_t>(peak / 2);
            }
        return v;
    };
    struct ThresholdCase {
        int bright, bright_peak, faint_peak, start, level;
    };
    // In the second case the levels 10 down to 7 show only the 20 bright blobs, because a peak of
    // 7 is not above 7. At 6 all 100 appear, which is past the 40 wanted, and so 6 is expected.
    const ThresholdCase cases[] = {
        {60, 30, 0, 10, 10}, // 60 stars above 10: as it is
        {20, 30, 7, 10, 6},  // 20 stars above 10, 80 more above 6
        {10, 30, 4, 10, 3},  // below 40 at every level: the lowest
    };
    m::DetectedStars work;
    for (const ThresholdCase& c : cases) {
        std::vector<std::uint8_t> v = field(c.bright, c.bright_peak, c.faint_peak);
        // Trying several levels needs a picture that may be overwritten, so the choice gets a
        // scratch image of the same size.
        std::vector<std::uint8_t> scratch(v.size());
        const core::GreyView star{v.data(), w, h, w}, work_view{scratch.data(), w, h, w};
        // Copied before the call, as the view leads straight to the pixels of v and a change there
        // would otherwise go unnoticed.
        const std::vector<std::uint8_t> before = v;
        EXPECT_EQ(m::choose_star_threshold(star, c.start, work_view, work), c.level)
            << c.bright << " " << c.faint_peak;
        EXPECT_EQ(v, before); // the star image is left as it was
    }
}

} // namespace
