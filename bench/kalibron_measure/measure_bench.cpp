// Cost of the measuring tool's image and catalog work: the catalog projection with the redraw of
// the catalog window (at every key of the field identification), and the star image and star
// detection of snapshots of 384 x 288 and 768 x 576 pixels rendered by the sky simulator.
#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/field_drawing.h"
#include "kalibron/measure/field_solver.h"
#include "kalibron/measure/star_detection.h"
#include "kalibron/measure/star_image.h"
#include "skysim/renderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times the chain from catalog and snapshot to a solved field, one stage per benchmark. The
// catalog is read once and shared, and the snapshots are rendered from its stars, so a catalog
// that fails to load also leaves the snapshots unusable. Both carry an ok flag that the benchmarks
// test before touching the data. Stages that come before the timed one, such as the star image
// before the detection, run ahead of the loop.
struct CatalogSetup {
    std::unique_ptr<kalibron::measure::ToolCatalog> catalog =
        std::make_unique<kalibron::measure::ToolCatalog>();
    // Stays false until the catalog has been read; the star directions are computed only after a
    // successful read.
    bool ok = false;
    CatalogSetup() {
        char message[260];
        ok = astro::read_catalog_file(STELOR_DATA_DIR "/kalibron.tyc", catalog->records, message,
                                      sizeof message);
        if (ok) kalibron::measure::compute_catalog_directions(*catalog);
    }
};

CatalogSetup& catalog_setup() {
    // Built at the first call, not at program start, so a run filtered to other benchmarks does
    // not read the catalog. The callers ask for it before their loops, which keeps the reading out
    // of the timings.
    static CatalogSetup s;
    return s;
}

// One key of the stage: the catalog background back into the window, then the projection with
// its discs. Argument: field diameter in degrees; the limiting magnitude is 5.5 and 8.
void BM_ProjectAndRedraw(benchmark::State& state) {
    CatalogSetup& s = catalog_setup();
    if (!s.ok) {
        state.SkipWithError("catalog missing");
        return;
    }
    const int w = 384, h = 288;
    std::vector<std::uint8_t> background(w * h, 0), window(w * h, 0);
    // The last value of each view is the row stride; it equals the width because the rows are
    // stored without padding.
    const core::GreyView bg{background.data(), w, h, w}, win{window.data(), w, h, w};
    const kalibron::measure::PlateCircle circle{192, 144, 144, 144.0f * 144.0f};
    // The disc is drawn once into the background, and each pass then gets it back with the copy.
    kalibron::measure::draw_field_disc(bg, circle);
    kalibron::measure::FieldState field;
    field.ra0_hours = 5.6;
    field.field_deg = static_cast<double>(state.range(0));
    field.limit_mag = state.range(1);
    int shown = 0;
    for (auto _ : state) {
        // The copy has to come first: it wipes the star discs of the previous pass, which would
        // otherwise pile up in the window.
        kalibron::measure::copy_view(bg, win);
        shown = kalibron::measure::project_catalog(*s.catalog, field, circle, w, h, win, nullptr);
        benchmark::DoNotOptimize(window.data());
        // Moves the field centre by 0.01 h, or 0.15 degrees of right ascension, so that successive
        // passes project different fields.
        field.ra0_hours += 0.01;
    }
    state.counters["catalog"] = s.catalog->records.count;
    // This is the star count of the last pass only, and it depends on how far the centre has moved
    // by then.
    state.counters["shown"] = shown;
}
BENCHMARK(BM_ProjectAndRedraw)
    ->Args({30, 5})
    ->Args({30, 8})
    ->Args({90, 8})
    ->Unit(benchmark::kMillisecond);

struct Snapshot {
    int width = 768, height = 576;
    std::vector<std::uint8_t> frame;
    bool ok = false;
    // Renders frame 0 of a simulated sky. Each early return leaves ok false and the frame empty,
    // so callers must test ok before they use the pixels.
    explicit Snapshot(int scale) {
        skysim::Scenario sc;
        sc.grab_scale = scale;
        sc.duration_s = 0.1;
        sc.centre_is_radec = true;
        sc.centre_a = 5.6;
        sc.centre_b = 0.0;
        sc.fov_deg = 30;
        sc.limiting_mag = 7;
        sc.read_noise = 2;
        CatalogSetup& s = catalog_setup();
        if (!s.ok) return;
        std::vector<skysim::CatalogStar> stars;
        for (int i = 0; i < s.catalog->records.count; ++i) {
            const astro::CatalogRecord& r = s.catalog->records.records[i];
            stars.push_back({r.number, r.magnitude, r.ra_hours, r.dec_deg, r.b_v});
        }
        skysim::Renderer renderer;
        char error[256];
        if (!renderer.init(sc, stars, error, sizeof error)) return;
        // The renderer decides the grab size from the scale, so the size is asked for after init
        // and before the frame is allocated.
        width = renderer.grab_width();
        height = renderer.grab_height();
        frame.assign(static_cast<size_t>(width) * height, 0);
        skysim::FrameInfo info;
        renderer.render(0, frame.data(), info);
        ok = true;
    }
};

// The snapshot at grab scale 1 (384 x 288, what the tool measures) or 2 (768 x 576).
Snapshot& snapshot(int scale) {
    // Both snapshots are rendered at the first call, whichever scale is asked for. A scale other
    // than 1 gets the larger one.
    static Snapshot one(1), two(2);
    return scale == 1 ? one : two;
}

void BM_StarImage(benchmark::State& state) {
    Snapshot& s = snapshot(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("snapshot missing");
        return;
    }
    std::vector<std::uint8_t> star(s.frame.size());
    const core::GreyView image{s.frame.data(), s.width, s.height, s.width};
    const core::GreyView star_image{star.data(), s.width, s.height, s.width};
    const float r = s.height / 2.0f;
    // The circle touches the top and bottom edges, and its last value is the squared radius. For
    // 768 x 576 that gives centre (384, 288), radius 288 and 82944.
    const kalibron::measure::PlateCircle circle{s.width / 2.0f, r, r, r * r};
    for (auto _ : state) {
        kalibron::measure::build_star_image(image, {}, circle, 10, star_image, {});
        benchmark::DoNotOptimize(star.data());
    }
}
BENCHMARK(BM_StarImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DetectStars(benchmark::State& state) {
    Snapshot& s = snapshot(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("snapshot missing");
        return;
    }
    std::vector<std::uint8_t> star(s.frame.size()), work(s.frame.size());
    const core::GreyView image{s.frame.data(), s.width, s.height, s.width};
    const core::GreyView star_image{star.data(), s.width, s.height, s.width};
    const core::GreyView work_image{work.data(), s.width, s.height, s.width};
    const float r = s.height / 2.0f;
    const kalibron::measure::PlateCircle circle{s.width / 2.0f, r, r, r * r};
    kalibron::measure::build_star_image(image, {}, circle, 10, star_image, {});
    auto stars = std::make_unique<kalibron::measure::DetectedStars>();
    int count = 0;
    for (auto _ : state) {
        // The detection gets a fresh copy of the star image on every pass, so nothing it does to
        // the work image can reach the next one. The copy is part of the measured time.
        std::memcpy(work.data(), star.data(), star.size());
        count = kalibron::measure::detect_stars(work_image, 10, {}, *stars);
        benchmark::DoNotOptimize(count);
    }
    state.counters["stars"] = count;
}
BENCHMARK(BM_DetectStars)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The index of the automatic field identification, built once per run.
void BM_BuildSolverIndex(benchmark::State& state) {
    CatalogSetup& c = catalog_setup();
    if (!c.ok) {
        state.SkipWithError("catalog missing");
        return;
    }
    std::size_t triangles = 0;
    for (auto _ : state) {
        // A new index per pass makes every build start from nothing; its allocation and release
        // are timed too.
        auto index = std::make_unique<kalibron::measure::SolverIndex>();
        kalibron::measure::build_solver_index(*c.catalog, *index);
        // Reset on each pass so that the counter gives the triangles of one build, not the sum
        // over all passes.
        triangles = 0;
        for (const auto& band : index->bands) triangles += band.triangles.size();
        benchmark::DoNotOptimize(index.get());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_BuildSolverIndex)->Unit(benchmark::kMillisecond);

// The search itself on the PAL snapshot (30 degree field).
void BM_SolveField(benchmark::State& state) {
    CatalogSetup& c = catalog_setup();
    Snapshot& s = snapshot(1);
    if (!c.ok || !s.ok) {
        state.SkipWithError("catalog or snapshot missing");
        return;
    }
    static kalibron::measure::SolverIndex index;
    // The library may call this function several times while it looks for a suitable number of
    // passes. The static index survives those calls, and a null catalog pointer marks it as not
    // yet built.
    if (index.catalog == nullptr) kalibron::measure::build_solver_index(*c.catalog, index);
    std::vector<std::uint8_t> star(s.frame.size());
    const core::GreyView image{s.frame.data(), s.width, s.height, s.width};
    const core::GreyView star_image{star.data(), s.width, s.height, s.width};
    const float r = s.height / 2.0f;
    const kalibron::measure::PlateCircle circle{s.width / 2.0f, r, r, r * r};
    kalibron::measure::build_star_image(image, {}, circle, 10, star_image, {});
    auto stars = std::make_unique<kalibron::measure::DetectedStars>();
    // No work copy is needed here: the detection runs once, and the star image is not used
    // afterwards.
    kalibron::measure::detect_stars(star_image, 10, {}, *stars);
    auto solution = std::make_unique<kalibron::measure::FieldSolution>();
    for (auto _ : state) {
        kalibron::measure::solve_field(index, *stars, circle, *solution);
        benchmark::DoNotOptimize(solution->found);
    }
    // Every pass solves the same star list, and the counters report the result of the last one.
    state.counters["found"] = solution->found;
    state.counters["tried"] = solution->tried;
}
BENCHMARK(BM_SolveField)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
