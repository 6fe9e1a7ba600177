// The measuring chain on a simulated snapshot: star detection, the catalog laid over the field,
// the pairing of the selection and the tool's plate fit, with the fitted centre and the mean
// leave-one-out error against the simulator's camera.
#include "common/astro/pixel_to_sky.h"
#include "common/astro/position_error.h"
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/selection.h"
#include "kalibron/measure/star_detection.h"
#include "kalibron/measure/star_image.h"
#include "kalibron/measure/star_measurement.h"
#include "kalibron/measure/tool_plate_fit.h"
#include "skysim/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gathers the messages of the plate fit so that a failed assertion can print them. Both fits of a
// run share one sink and text is only appended, so after a failing refit it still begins with
// whatever the first fit said.
struct Sink : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

namespace m = kalibron::measure;

// Filled through a reference, because gtest's ASSERT macros return from the enclosing function
// without a value and so need run_chain to be void. After a failed assertion the members written
// up to then stay and the others keep their zeros.
struct ChainResult {
    int accepted = 0;
    float mean_error_arcmin = 0;
    float before_outliers_arcmin = 0;
    int outliers = 0;
    double centre_error_deg = 0;
};

// The observer's work done by rule: the tilt that lays most catalog stars on detected stars, then
// every detected star (heaviest first) accepted when its proposed catalog star lies within 2.5 px,
// else skipped; finally the fit of the given order.
void run_chain(const m::ToolCatalog& catalog, double k1, int order, ChainResult& result) {
    skysim::Scenario sc;
    sc.grab_scale = 1;
    sc.duration_s = 0.2;
    sc.year = 2020, sc.month = 12, sc.day = 15, sc.hour = 22;
    sc.centre_is_radec = true;
    sc.centre_a = 5.6;
    sc.centre_b = 5.0;
    sc.fov_deg = 30;
    sc.k1 = k1;
    sc.background = 30;
    sc.read_noise = 1.5;
    sc.shot_gain = 0.05;
    sc.limiting_mag = 9.0;
    sc.psf_sigma_px = 1.0;
    std::vector<skysim::CatalogStar> stars;
    for (int i = 0; i < catalog.records.count; ++i) {
        const astro::CatalogRecord& r = catalog.records.records[i];
        stars.push_back({r.number, r.magnitude, r.ra_hours, r.dec_deg, r.b_v});
    }
    skysim::Renderer renderer;
    char error[256] = {};
    ASSERT_TRUE(renderer.init(sc, stars, error, sizeof error)) << error;
    const int w = renderer.width(), h = renderer.height();
    // One byte per pixel, rows without padding. The GreyViews below only point into these vectors,
    // so both must stay alive and keep their size until the last measurement and fit.
    std::vector<std::uint8_t> frame(static_cast<size_t>(w) * h), star(frame.size());
    skysim::FrameInfo info;
    renderer.render(0, frame.data(), info);
    const core::GreyView image{frame.data(), w, h, w}, star_image{star.data(), w, h, w};
    // The fourth value is the radius squared. The integer product runs from left to right: with
    // 288 rows, 144 * 288 / 2 = 20736, which is 144 * 144.
    const m::PlateCircle circle{static_cast<float>(w / 2), static_cast<float>(h / 2),
                                static_cast<float>(h / 2), static_cast<float>(h / 2 * h / 2)};
    m::build_star_image(image, {}, circle, 10, star_image, {});
    auto detected = std::make_unique<m::DetectedStars>();
    // More than 40 detections are demanded because the tilt search below compares the last 40
    // entries of the list.
    ASSERT_GT(m::detect_stars(star_image, 10, {}, *detected), 40);

    // Centre and diameter are taken from the scenario, so the tilt is the only unknown left to
    // search. The catalog limit of 6.0 is brighter than the 9.0 of the rendering, so the overlay
    // holds fewer stars than the simulated sky.
    m::FieldState field;
    field.ra0_hours = sc.centre_a;
    field.dec0_deg = sc.centre_b;
    field.field_deg = 30.0;
    field.limit_mag = 6.0;
    auto visible = std::make_unique<m::VisibleList>();
    // Starting at -1 lets tilt 0 win even without a single hit, and the strict comparison at the
    // end of the loop keeps the smallest tilt when several score the same.
    int best_tilt = 0, best_hits = -1;
    for (int tilt = 0; tilt < 360; ++tilt) {
        field.tilt_deg = tilt;
        m::project_catalog(catalog, field, circle, w, h, {}, visible.get());
        int hits = 0;
        for (int i = detected->count - 1; i >= 0 && i >= detected->count - 40; --i)
            for (int k = 0; k < visible->count; ++k) {
                const float dx = detected->x_px[i] - visible->entries[k].x;
                const float dy = detected->y_px[i] - visible->entries[k].y;
                // Squared distances save the root: an offset of 1.5 and 1.2 px gives 2.25 + 1.44 =
                // 3.69, under 4 and so within 2 px. The break lets a detected star count once,
                // however many catalog stars crowd around it.
                if (dx * dx + dy * dy < 4.0f) {
                    ++hits;
                    break;
                }
            }
        if (hits > best_hits) best_hits = hits, best_tilt = tilt;
    }
    field.tilt_deg = best_tilt;
    // After the search the list still holds the projection for tilt 359, so it has to be built
    // again for the best tilt before it is used for pairing.
    m::project_catalog(catalog, field, circle, w, h, {}, visible.get());
    ASSERT_TRUE(m::field_identified(*visible));

    auto list = std::make_unique<m::ReferenceList>();
    m::Selection s;
    // The selection keeps plain pointers to the lists, which the unique_ptrs of this function own.
    // Accepting, taking and deleting stars therefore shows up directly in list and detected.
    s.list = list.get();
    s.visible = visible.get();
    s.detected = detected.get();
    s.catalog = &catalog.records;
    s.width = w;
    s.height = h;
    s.order = order;
    // The last record of the list is the open candidate, not yet an accepted star. It starts at
    // the window centre, and rematch then finds the proposal that the loop reads.
    m::append_candidate(s, w / 2.0f, h / 2.0f);
    m::rematch(s);
    // The guard bounds the loop should neither branch reach one of its breaks; normally the run
    // ends when no detected star is left.
    for (int guard = 0; guard < 1000; ++guard) {
        const m::RefStarRecord& c = list->records[list->count - 1];
        const m::VisibleStar& q = visible->entries[s.proposal];
        const float dx = c.x_px - q.x, dy = c.y_px - q.y;
        // A catalog star already used is refused, so it cannot be paired twice. For the distance,
        // 2 and 1.4 px give 5.96, under 6.25, and pass, while 2 and 1.6 px give 6.56 and the star
        // is skipped.
        const bool near = visible->count > 0 && !q.used && dx * dx + dy * dy < 2.5f * 2.5f;
        if (near) {
            const auto meas =
                m::measure_star(image, circle, static_cast<int>(c.x_px), static_cast<int>(c.y_px));
            // Read before the call, which works on the same detection list through the selection.
            // If the list was already empty, no star was waiting to become the next candidate and
            // the loop ends after this acceptance.
            const int before = detected->count;
            if (!m::accept_candidate(s, m::recorded_pixel_sum(meas), meas.pixel_count)) break;
            if (before == 0) break;
        } else {
            float x = 0, y = 0;
            // Skipping reuses the open record: the next detected star overwrites its position, and
            // rematch must follow because the proposal still belongs to the old place.
            if (!m::take_next_star(*detected, x, y)) break;
            list->records[list->count - 1].x_px = x;
            list->records[list->count - 1].y_px = y;
            m::rematch(s);
        }
    }
    result.accepted = list->count - 1;
    ASSERT_GE(result.accepted, 30);

    auto plate = std::make_unique<astro::Plate>();
    Sink sink;
    int fov = 0;
    // The plate is loaded from the accepted records only, leaving out the candidate at the end. It
    // must be loaded again after the deletion below, since the number of stars has changed.
    m::load_plate(*plate, *list, result.accepted, {}, order, circle);
    ASSERT_TRUE(m::fit_with_errors(*plate, *list, circle, w, h, {}, sink, fov)) << sink.text;
    // The observer's last step: O, every star above twice the mean error, then the refit.
    result.before_outliers_arcmin = list->mean_error_arcmin;
    // The limit is taken from the errors the first fit left in the list, so this has to stand
    // between the two fits. A mean of 1.0' would remove the stars above 2.0'.
    const int removed = m::delete_above_limit(s, 2.0f * list->mean_error_arcmin);
    result.outliers = removed;
    result.accepted = list->count - 1;
    m::load_plate(*plate, *list, result.accepted, {}, order, circle);
    ASSERT_TRUE(m::fit_with_errors(*plate, *list, circle, w, h, {}, sink, fov)) << sink.text;
    result.mean_error_arcmin = list->mean_error_arcmin;
    double axis_ra = 0, axis_dec = 0;
    // The reference is the simulator's own sky position for the circle's centre at time 0, the
    // moment of the rendered frame, so it does not depend on detection or pairing.
    renderer.pixel_to_sky(0.0, circle.x_px, circle.y_px, axis_ra, axis_dec);
    result.centre_error_deg =
        astro::position_error_arcmin(plate->alpha0_rad * 12.0 / M_PI,
                                     plate->delta0_rad * 180.0 / M_PI, axis_ra, axis_dec) /
        60.0;
}

TEST(CalibrationChain, SnapshotToPlateNearTheQuarterPixelLimit) {
    auto catalog = std::make_unique<m::ToolCatalog>();
    char message[260];
    // Without a readable catalog file the test is skipped with the reader's message instead of
    // failing.
    if (!astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", catalog->records, message,
                                  sizeof message))
        GTEST_SKIP() << message;
    // The directions are derived from the records, so they are computed after reading and before
    // the first projection.
    m::compute_catalog_directions(*catalog);
    struct Case {
        double k1;
        int order;
    };
    // The undistorted lens is fitted with order 1; the lens with k1 = 0.03 gets order 3.
    for (const Case c : {Case{0.0, 1}, Case{0.03, 3}}) {
        SCOPED_TRACE(::testing::Message() << "distortion " << c.k1 << " order " << c.order);
        ChainResult r;
        run_chain(*catalog, c.k1, c.order, r);
        std::printf("[ chain ] distortion %.2f order %d: %d stars, mean L1O error %.2f' (%.2f' "
                    "before %d outliers went), tangent point %.4f deg from the camera's\n",
                    c.k1, c.order, r.accepted, r.mean_error_arcmin, r.before_outliers_arcmin,
                    r.outliers, r.centre_error_deg);
        // 30 degrees over 288 rows is 6.25' per pixel: the quarter-pixel centroids alone
        // contribute 0.1 px (0.64') of radial error.
        EXPECT_LT(r.mean_error_arcmin, 1.25f);
        EXPECT_GE(r.accepted, 60);
        // A tenth of a degree is 6', slightly less than one pixel of 6.25'.
        EXPECT_LT(r.centre_error_deg, 0.1);
    }
}

} // namespace
