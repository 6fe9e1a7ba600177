// The selection over the lists (re-matching, browsing, accepting, deleting, the order) and the
// tool's fits (plate fit with leave-one-out errors, the drift fit's guards).
#include "common/astro/drift_rotate.h"
#include "common/astro/pixel_to_sky.h"
#include "common/astro/synthetic_plate.h"
#include "common/platform/key_codes.h"
#include "kalibron/measure/drift_fit.h"
#include "kalibron/measure/selection.h"
#include "kalibron/measure/selection_keys.h"
#include "kalibron/measure/selection_marks.h"
#include "kalibron/measure/tool_plate_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Sink : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// A small world: catalog stars seen by a synthetic camera, all visible, and detected stars at
// their pixels.
struct World {
    std::unique_ptr<kalibron::measure::ToolCatalog> catalog =
        std::make_unique<kalibron::measure::ToolCatalog>();
    std::unique_ptr<kalibron::measure::VisibleList> visible =
        std::make_unique<kalibron::measure::VisibleList>();
    std::unique_ptr<kalibron::measure::ReferenceList> list =
        std::make_unique<kalibron::measure::ReferenceList>();
    std::unique_ptr<kalibron::measure::DetectedStars> detected =
        std::make_unique<kalibron::measure::DetectedStars>();
    astro_test::CameraModel camera;
    kalibron::measure::Selection sel;

    explicit World(int n, double k = 0.0) {
        camera.k_per_px2 = k;
        catalog->records.count = n;
        visible->count = n;
        detected->count = n;
        for (int i = 0; i < n; ++i) {
            const double x = 40 + (i * 97) % 300 + 0.25 * (i % 4);
            const double y = 30 + (i * 61) % 230 + 0.5 * (i % 2);
            double ra = 0, dec = 0;
            camera.sky(x, y, ra, dec);
            catalog->records.records[i] = {1000 + i, static_cast<float>(2.0 + 0.1 * i),
                                           static_cast<float>(ra), static_cast<float>(dec), 0.5f};
            visible->entries[i] = {i, 0.0f, static_cast<int>(x), static_cast<int>(y), 2, 0};
            // Detected in increasing weight: the last is taken first.
            detected->x_px[n - 1 - i] = static_cast<float>(x);
            detected->y_px[n - 1 - i] = static_cast<float>(y);
            detected->weight[n - 1 - i] = static_cast<float>(n - i);
        }
        sel.list = list.get();
        sel.visible = visible.get();
        sel.detected = detected.get();
        sel.catalog = &catalog->records;
        sel.width = 384;
        sel.height = 288;
        kalibron::measure::append_candidate(sel, 192, 144);
        kalibron::measure::rematch(sel);
    }
};

TEST(Selection, RematchPrefersBrighterStarsWithinThreePixelsSquared) {
    World w(2);
    kalibron::measure::RefStarRecord& c = w.list->records[w.list->count - 1];
    c.x_px = 100;
    c.y_px = 100;
    // Squared distances 10 and 13 with magnitudes 4 and 2: d = 22 and 19.
    w.catalog->records.records[0].magnitude = 4.0f;
    w.catalog->records.records[1].magnitude = 2.0f;
    w.visible->entries[0] = {0, 0, 101, 103, 2, 0};
    w.visible->entries[1] = {1, 0, 103, 102, 2, 0};
    kalibron::measure::rematch(w.sel);
    EXPECT_EQ(c.catalog_number, 1001);
    EXPECT_EQ(w.sel.proposal, 0);
    EXPECT_FLOAT_EQ(w.visible->entries[0].distance, 19.0f);
    // A used entry is passed over.
    w.visible->entries[0].used = 1;
    kalibron::measure::rematch(w.sel);
    EXPECT_EQ(c.catalog_number, 1000);
    // The fit right ascension is the catalog's minus the sidereal offset, in [0, 24).
    w.sel.sidereal_offset_hours = 23.0;
    kalibron::measure::take_proposal(w.sel);
    EXPECT_NEAR(c.fit_ra_hours, std::fmod(c.catalog_ra_hours - 23.0 + 24.0, 24.0), 1e-5);
}

TEST(Selection, AcceptBrowseDeleteAndOrder) {
    World w(14);
    kalibron::measure::Selection& s = w.sel;
    // The first candidate sits on the heaviest detected star and proposes its catalog star.
    ASSERT_EQ(w.list->count, 1);
    EXPECT_EQ(w.list->records[0].catalog_number, 1000);
    // + and - browse the free entries.
    kalibron::measure::browse_catalog(s, +1, 1);
    EXPECT_EQ(s.proposal, 1);
    kalibron::measure::browse_catalog(s, -1, 1);
    EXPECT_EQ(s.proposal, 0);
    kalibron::measure::browse_catalog(s, -1, 10); // nothing below: the first free entry
    EXPECT_EQ(s.proposal, 0);
    // Accept all 14: each new candidate is the next detected star, matched to its own entry.
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(w.list->records[w.list->count - 1].catalog_number, 1000 + i);
        ASSERT_TRUE(kalibron::measure::accept_candidate(s, 100 + i, 5));
    }
    EXPECT_EQ(w.list->count, 15);
    // No detected star left: the candidate stays on the last accepted position, and a second
    // Enter there is refused.
    EXPECT_FALSE(kalibron::measure::accept_candidate(s, 1, 1));
    EXPECT_EQ(w.list->count, 15);
    // Every entry used: q is the last entry.
    EXPECT_EQ(s.proposal, 13);
    // The order: 1 -> 2 -> 3 -> 1 from a count of 12.
    EXPECT_TRUE(kalibron::measure::change_order(s));
    EXPECT_TRUE(kalibron::measure::change_order(s));
    EXPECT_EQ(s.order, 3);
    // l deletes the last accepted star and frees its entry; the order follows the count.
    ASSERT_TRUE(kalibron::measure::delete_last(s));
    EXPECT_EQ(w.list->count, 14);
    EXPECT_EQ(w.visible->entries[s.proposal].used, 0);
    EXPECT_EQ(w.list->records[w.list->count - 1].catalog_number, 1013);
    while (w.list->count > 11) ASSERT_TRUE(kalibron::measure::delete_last(s));
    EXPECT_EQ(s.order, 2);
    // d deletes the accepted star nearest to the candidate.
    w.list->records[w.list->count - 1].x_px = w.list->records[3].x_px + 0.5f;
    w.list->records[w.list->count - 1].y_px = w.list->records[3].y_px;
    const int gone = w.list->records[3].catalog_number;
    ASSERT_TRUE(kalibron::measure::delete_nearest(s));
    for (int i = 0; i < w.list->count - 1; ++i) EXPECT_NE(w.list->records[i].catalog_number, gone);
    // D removes the largest error; L/O everything above a limit.
    for (int i = 0; i < w.list->count - 1; ++i) w.list->error_arcmin[i] = 0.5f;
    w.list->error_arcmin[2] = 9.0f;
    w.list->error_arcmin[5] = 3.0f;
    const int big = w.list->records[2].catalog_number;
    ASSERT_TRUE(kalibron::measure::delete_largest_error(s));
    EXPECT_NE(w.list->records[2].catalog_number, big);
    EXPECT_EQ(kalibron::measure::count_above_limit(*w.list, 2.0f), 1);
    EXPECT_EQ(kalibron::measure::delete_above_limit(s, 2.0f), 1);
    EXPECT_EQ(kalibron::measure::delete_above_limit(s, 0.0f), 0);
    // Down to fewer than four accepted stars: the warning on the last image, no fit due.
    while (w.list->count > 3) ASSERT_TRUE(kalibron::measure::delete_last(s));
    EXPECT_EQ(s.order, 1);
    EXPECT_FALSE(kalibron::measure::fit_due(s));
    EXPECT_EQ(kalibron::measure::leave_check(s, true), kalibron::measure::LeaveCheck::warn_too_few);
    EXPECT_EQ(kalibron::measure::leave_check(s, false), kalibron::measure::LeaveCheck::ask);
    while (kalibron::measure::delete_last(s)) {
    }
    EXPECT_EQ(w.list->count, 1); // only the candidate; nothing more to delete
    EXPECT_FALSE(kalibron::measure::delete_nearest(s));
    EXPECT_FALSE(kalibron::measure::change_order(s));
}

TEST(Selection, CrosshairWrapsAndTheLimitText) {
    World w(3);
    kalibron::measure::RefStarRecord& c = w.list->records[0];
    c.x_px = 2;
    c.y_px = 10;
    ASSERT_TRUE(kalibron::measure::move_candidate(w.sel, '4')); // Shift+Left
    EXPECT_FLOAT_EQ(c.x_px, 384 - 3);
    ASSERT_TRUE(kalibron::measure::move_candidate(w.sel, platform::key_up));
    EXPECT_FLOAT_EQ(c.y_px, 9.75f);
    EXPECT_FALSE(kalibron::measure::move_candidate(w.sel, 'q'));
    kalibron::measure::LimitEntry e;
    for (int key : {'1', '2', '3', '4', '5', '6', '.', '.', '7'})
        kalibron::measure::limit_entry_key(e, key);
    EXPECT_STREQ(e.text, "12345.");
    kalibron::measure::limit_entry_key(e, platform::key_backspace);
    EXPECT_STREQ(e.text, "12345");
}

TEST(ToolPlateFit, LeaveOneOutErrorsFindTheBadStar) {
    World w(30, 1.25e-7);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(kalibron::measure::accept_candidate(w.sel, 100, 5));
    // One star paired at a position 4 pixels off.
    w.list->records[7].x_px += 4.0f;
    auto plate = std::make_unique<astro::Plate>();
    const kalibron::measure::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
    Sink sink;
    int fov = 0;
    for (int order : {1, 3}) {
        kalibron::measure::load_plate(*plate, *w.list, w.list->count - 1, {11.6f, 48.1f, 520, 7},
                                      order, circle);
        ASSERT_TRUE(
            kalibron::measure::fit_with_errors(*plate, *w.list, circle, 384, 288, {}, sink, fov));
        int worst = 0;
        for (int i = 0; i < 30; ++i)
            if (w.list->error_arcmin[i] > w.list->error_arcmin[worst]) worst = i;
        EXPECT_EQ(worst, 7);
        EXPECT_GT(w.list->error_arcmin[7], 2.0 * w.list->mean_error_arcmin);
    }
    EXPECT_NEAR(fov, 29, 1); // 288 rows of 0.1 degrees
    // Without the bad star the order-3 fit absorbs the distortion.
    w.list->records[7].x_px -= 4.0f;
    kalibron::measure::load_plate(*plate, *w.list, 30, {}, 3, circle);
    ASSERT_TRUE(
        kalibron::measure::fit_with_errors(*plate, *w.list, circle, 384, 288, {}, sink, fov));
    EXPECT_LT(w.list->mean_error_arcmin, 0.1);
    EXPECT_GT(w.list->mean_error_arcmin, 0.0);
    EXPECT_TRUE(sink.text.empty());
}

TEST(ToolPlateFit, StarsOnALineAreASingularFit) {
    World w(6);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(kalibron::measure::accept_candidate(w.sel, 0, 0));
    for (int i = 0; i < 6; ++i) {
        w.list->records[i].x_px = 50.0f + 20.0f * i;
        w.list->records[i].y_px = 100.0f;
    }
    auto plate = std::make_unique<astro::Plate>();
    const kalibron::measure::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
    Sink sink;
    int fov = 0;
    kalibron::measure::load_plate(*plate, *w.list, 6, {}, 1, circle);
    EXPECT_FALSE(
        kalibron::measure::fit_with_errors(*plate, *w.list, circle, 384, 288, {}, sink, fov));
    EXPECT_NE(sink.text.find("GAUSSJ: Singular Matrix"), std::string::npos);
}

TEST(DriftFit, GuardsLeaveTheCorrectionUnchanged) {
    World w(6);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(kalibron::measure::accept_candidate(w.sel, 0, 0));
    auto plate = std::make_unique<astro::Plate>();
    const kalibron::measure::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
    Sink sink;
    int fov = 0;
    kalibron::measure::load_plate(*plate, *w.list, 6, {}, 1, circle);
    ASSERT_TRUE(
        kalibron::measure::fit_with_errors(*plate, *w.list, circle, 384, 288, {}, sink, fov));
    kalibron::measure::DriftState drift;
    drift.elapsed_hours = 1.0;
    // No star of the second image yet (its first index is the candidate's).
    EXPECT_FALSE(kalibron::measure::fit_drift(*plate, *w.list, w.list->count - 1, drift, nullptr));
    EXPECT_FLOAT_EQ(drift.vel, 15.042f);
    // No elapsed time.
    drift.elapsed_hours = 0.0;
    EXPECT_FALSE(kalibron::measure::fit_drift(*plate, *w.list, 2, drift, nullptr));
    EXPECT_FLOAT_EQ(drift.alpha_deg, 0.0f);
    // With stars and time the fit gives finite values in range.
    drift.elapsed_hours = 0.5;
    ASSERT_TRUE(kalibron::measure::fit_drift(*plate, *w.list, 2, drift, nullptr));
    EXPECT_TRUE(std::isfinite(drift.alpha_deg) && std::isfinite(drift.beta_deg));
    EXPECT_GE(drift.vel, 0.0f);
    EXPECT_LE(drift.vel, 30.0f);
    EXPECT_TRUE(std::isfinite(w.list->mean_error_arcmin));
}

TEST(DriftFit, RotationAndSeparation) {
    const double none[3] = {0, 0, 0};
    double dec = 0, ra = 0;
    kalibron::measure::rotate3(5.0, 20.0, none, dec, ra);
    EXPECT_NEAR(ra, 5.0, 1e-9);
    EXPECT_NEAR(dec, 20.0, 1e-9);
    const double about_z[3] = {15.0, 0, 0}; // one hour of right ascension
    kalibron::measure::rotate3(5.0, 20.0, about_z, dec, ra);
    EXPECT_NEAR(ra, 6.0, 1e-9);
    // One arcsecond apart: 1/60 arcminute, squared; single precision would lose it entirely.
    EXPECT_NEAR(kalibron::measure::separation2(5.0, 20.0, 5.0, 20.0 + 1.0 / 3600), 1.0 / 3600,
                2e-6);
    EXPECT_NEAR(kalibron::measure::separation2(0.0, 0.0, 6.0, 0.0), 5400.0 * 5400.0, 1e-3);
}

} // namespace

namespace {

// The second image of a drifting camera, made with the drift model itself: each star seen at a
// pixel of the first image's plate is carried by alpha, beta, vel over dt and by the sky's
// turning. A guided camera (the sky stands still in the picture) is the drift 15.042 about the
// celestial pole, a fixed one the drift 0: the rates the detection program applies for them.
TEST(DriftFit, RecoversADriftMadeWithItsModel) {
    struct Case {
        const char* what;
        double alpha, beta, vel;
        bool pole_defined; // a drift about the celestial pole or of rate 0 has no pole to find
    };
    const Case cases[] = {
        {"drifting", 30.0, 40.0, 14.0, true},
        {"guided", 0.0, 0.0, 15.042, false},
        {"fixed", 0.0, 0.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(24);
        for (int i = 0; i < 24; ++i) ASSERT_TRUE(kalibron::measure::accept_candidate(w.sel, 0, 0));
        auto plate = std::make_unique<astro::Plate>();
        const kalibron::measure::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
        Sink sink;
        int fov = 0;
        kalibron::measure::load_plate(*plate, *w.list, 12, {}, 1, circle);
        ASSERT_TRUE(
            kalibron::measure::fit_with_errors(*plate, *w.list, circle, 384, 288, {}, sink, fov));
        const double dt = 0.5;
        astro::DriftCache cache;
        for (int i = 12; i < 24; ++i) {
            kalibron::measure::RefStarRecord& r = w.list->records[i];
            float dec = 0, ra = 0, dd = 0, da = 0, bd = 0, ba = 0;
            astro::plate_to_sky(*plate, r.x_px, r.y_px, dec, ra);
            astro::drift_rotate(cache, static_cast<float>(c.alpha), static_cast<float>(c.beta), ra,
                                dec, false, dd, da);
            double shifted = da - c.vel * dt / 15.0;
            shifted -= 24.0 * std::floor(shifted / 24.0);
            astro::drift_rotate(cache, static_cast<float>(c.alpha), static_cast<float>(c.beta),
                                static_cast<float>(shifted), dd, true, bd, ba);
            // The catalog position where the sky has turned on by the sidereal time between the
            // images; the fit right ascension is referred back to the first image.
            r.catalog_ra_hours = static_cast<float>(std::fmod(ba + 1.0028 * dt, 24.0));
            r.fit_ra_hours = static_cast<float>(ba);
            r.dec_deg = bd;
        }
        kalibron::measure::DriftState drift;
        drift.elapsed_hours = dt;
        drift.alpha_deg = 20.0f;
        drift.beta_deg = 30.0f;
        ASSERT_TRUE(kalibron::measure::fit_drift(*plate, *w.list, 12, drift, nullptr));
        std::printf("[ drift ] %s: alpha %.2f beta %.2f vel %.3f, mean error %.3f'\n", c.what,
                    drift.alpha_deg, drift.beta_deg, drift.vel, w.list->mean_error_arcmin);
        if (c.pole_defined) {
            EXPECT_NEAR(drift.alpha_deg, c.alpha, 0.5);
            EXPECT_NEAR(drift.beta_deg, c.beta, 0.5);
        }
        EXPECT_NEAR(drift.vel, c.vel, 0.05);
        EXPECT_LT(w.list->mean_error_arcmin, 1.0);
        for (int i = 12; i < 24; ++i) EXPECT_LT(w.list->error_arcmin[i], 2.0);
    }
}

} // namespace

namespace {

// A scripted session of the selection stage through its keys.
TEST(SelectionKeys, ScriptedSessionWithRefitsAndWarnings) {
    World w(20, 1.25e-7);
    auto plate = std::make_unique<astro::Plate>();
    std::vector<std::uint8_t> raw(384 * 288, 30);
    Sink sink;
    kalibron::measure::SelectionFit fit;
    fit.plate = plate.get();
    fit.circle = {192, 144, 144, 144.0f * 144.0f};
    fit.raw = {raw.data(), 384, 288, 384};
    fit.sink = &sink;
    kalibron::measure::ZoomSettings zoom;
    kalibron::measure::Selection& s = w.sel;
    using platform::key_enter;
    auto key = [&](int k) { return kalibron::measure::selection_key(s, zoom, fit, k, true); };

    // Esc with no star: the warning, the candidate stays.
    EXPECT_EQ(key(platform::key_esc).request, kalibron::measure::SelectionRequest::too_few_warning);
    EXPECT_EQ(w.list->count, 1);
    // Three stars: no fit yet; the fourth brings the first fit and errors.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(key(key_enter).beep);
    EXPECT_FALSE(kalibron::measure::fit_due(s));
    key('x');
    EXPECT_EQ(w.list->count, 5);
    EXPECT_TRUE(kalibron::measure::fit_due(s));
    EXPECT_GT(w.list->mean_error_arcmin, 0.0f);
    const float good_mean = w.list->mean_error_arcmin;
    // A star paired with the wrong catalog star: + proposes the next free entry; its error is
    // large and accepting it beeps.
    key(platform::key_plus);
    const auto bad = key('x');
    EXPECT_TRUE(bad.beep);
    // D removes it again (the largest error).
    key('D');
    EXPECT_EQ(w.list->count, 5);
    EXPECT_FLOAT_EQ(w.list->mean_error_arcmin, good_mean);
    // o needs a count of 8.
    key('o');
    EXPECT_EQ(s.order, 1);
    for (int i = 0; i < 8; ++i) key('x');
    EXPECT_EQ(w.list->count, 13);
    key('o');
    key('o');
    EXPECT_EQ(s.order, 3);
    EXPECT_LT(w.list->mean_error_arcmin, 0.1f); // the order-3 fit takes the distortion
    EXPECT_EQ(key('c').request, kalibron::measure::SelectionRequest::coordinate_grid);
    EXPECT_EQ(key(platform::key_esc).request, kalibron::measure::SelectionRequest::leave_question);
    // The cursor keys move the candidate, n takes the next detected star.
    const float x0 = w.list->records[w.list->count - 1].x_px;
    key(platform::key_right);
    EXPECT_FLOAT_EQ(w.list->records[w.list->count - 1].x_px, x0 + 0.25f);
    // Contrast and filter settings.
    key('e');
    EXPECT_NEAR(zoom.contrast, 1.3, 1e-12);
    EXPECT_TRUE(key('p').filter);
    key('r');
    EXPECT_EQ(zoom.filter_power, 0.0);
    EXPECT_TRUE(key('i').invert);
    EXPECT_EQ(zoom.invert, 255);
    // Down to four records: the order falls back, no fit, no division by zero.
    while (w.list->count > 4) key('l');
    EXPECT_EQ(s.order, 1);
    EXPECT_TRUE(std::isfinite(w.list->mean_error_arcmin));
    kalibron::measure::finish_image(s);
    EXPECT_EQ(w.list->count, 3);
    EXPECT_TRUE(sink.text.empty());
}

} // namespace

namespace {

TEST(SelectionMarks, CrosshairsPairedStarsTicksAndAcceptedStars) {
    World w(3);
    ASSERT_TRUE(kalibron::measure::accept_candidate(w.sel, 0, 0));
    std::vector<std::uint8_t> working(384 * 288, 40), image(384 * 288, 0), catalog(384 * 288, 0),
        copy(384 * 288, 32);
    const core::GreyView wv{working.data(), 384, 288, 384}, iv{image.data(), 384, 288, 384},
        cv{catalog.data(), 384, 288, 384}, kv{copy.data(), 384, 288, 384};
    auto at = [](std::vector<std::uint8_t>& v, int x, int y) { return v[y * 384 + x]; };
    const kalibron::measure::RefStarRecord& c = w.list->records[w.list->count - 1];
    const int cx = static_cast<int>(c.x_px), cy = static_cast<int>(c.y_px);
    kalibron::measure::draw_marks(wv, iv, cv, kv, 0, *w.visible, w.sel.proposal, *w.list, 0);
    EXPECT_EQ(at(image, 0, cy), 255);     // crosshair line
    EXPECT_EQ(at(image, cx + 3, cy), 40); // its gap
    EXPECT_EQ(at(catalog, cx, 287), 255); // the same crosshair in the catalog window
    int k = 0;
    while (k < w.visible->count && !w.visible->entries[k].used) ++k;
    ASSERT_LT(k, w.visible->count);
    const kalibron::measure::VisibleStar& used = w.visible->entries[k];
    EXPECT_EQ(at(catalog, used.x, used.y), 0);           // plus on the paired star's square
    EXPECT_EQ(at(catalog, used.x + 1, used.y + 1), 255); // its square
    const kalibron::measure::RefStarRecord& a = w.list->records[0];
    EXPECT_EQ(at(image, static_cast<int>(a.x_px) + 2, static_cast<int>(a.y_px)), 0); // accepted
}

} // namespace

namespace {

TEST(Selection, CapacityEmptyVisibleListAndTheLimitPreview) {
    World w(4);
    // A full list: 99,999 accepted stars and the candidate refuse another acceptance.
    w.list->count = kalibron::measure::max_reference_records - 1;
    for (int i = 0; i < w.list->count; ++i) w.list->records[i].x_px = -1.0f - i;
    w.detected->count = 0;
    EXPECT_TRUE(kalibron::measure::accept_candidate(w.sel, 0, 0));
    EXPECT_EQ(w.list->count, kalibron::measure::max_reference_records);
    EXPECT_FALSE(kalibron::measure::accept_candidate(w.sel, 0, 0));
    // An empty visible list (a later image of a series): nothing proposed, nothing read from it.
    World e(2);
    e.visible->count = 0;
    kalibron::measure::rematch(e.sel);
    kalibron::measure::browse_catalog(e.sel, +1, 1);
    EXPECT_TRUE(kalibron::measure::accept_candidate(e.sel, 0, 0));
    EXPECT_EQ(e.list->records[0].catalog_number, 1000); // kept from before
    // L with 2.5 on 20 records, 3 above: 15.0 % from 20 to 17 with the warning; 2 of 20: none.
    World l(2);
    l.list->count = 20;
    for (int i = 0; i < 20; ++i) l.list->error_arcmin[i] = i < 3 ? 3.0f : 1.0f;
    auto p = kalibron::measure::limit_preview(*l.list, 2.5f);
    EXPECT_EQ(p.above, 3);
    EXPECT_DOUBLE_EQ(p.percent, 15.0);
    EXPECT_TRUE(p.warn);
    l.list->error_arcmin[2] = 1.0f;
    p = kalibron::measure::limit_preview(*l.list, 2.5f);
    EXPECT_DOUBLE_EQ(p.percent, 10.0);
    EXPECT_FALSE(p.warn);
}

TEST(SelectionKeys, CoordinateGridOverlayIsMaskedByTheCircle) {
    World w(12);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(kalibron::measure::accept_candidate(w.sel, 0, 0));
    auto plate = std::make_unique<astro::Plate>();
    Sink sink;
    kalibron::measure::SelectionFit fit;
    fit.plate = plate.get();
    fit.circle = {192, 144, 140, 140.0f * 140.0f};
    fit.sink = &sink;
    std::vector<std::uint8_t> overlay(384 * 288, 7);
    const core::GreyView ov{overlay.data(), 384, 288, 384};
    ASSERT_TRUE(kalibron::measure::coordinate_grid_overlay(w.sel, fit, 1.0f, ov));
    EXPECT_EQ(overlay[0], 0); // outside the circle
    int grid = 0, field = 0;
    for (std::uint8_t v : overlay) grid += v == 255, field += v == 32;
    EXPECT_GT(grid, 100);
    EXPECT_GT(field, 40000);
}

} // namespace
