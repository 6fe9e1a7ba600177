/*
 * Writes the simulation's known facts as CSV rows: first those that hold for the whole night, then
 * those of one frame at a time. Every row fills the same fifteen columns and leaves the ones that
 * do not apply empty, so a new column means changing each format string. Write errors are not
 * checked per row; the stream's error flag is read at the end of each function.
 */
#include "skysim/truth_file.h"

#include <cmath>

namespace skysim {

namespace {

// Adds `t_s` to the scenario's start time and wraps at 24 hours: a start at 23:59:50 plus 15 s
// gives 00:00:05.000. The date is not carried.
void clock_text(const Scenario& sc, double t_s, char* out, size_t size) {
    double s = std::fmod(sc.hour * 3600.0 + sc.minute * 60.0 + sc.second + t_s, 86400.0);
    const int h = static_cast<int>(s / 3600.0);
    s -= h * 3600.0;
    const int m = static_cast<int>(s / 60.0);
    s -= m * 60.0;
    std::snprintf(out, size, "%02i:%02i:%06.3f", h, m, s);
}

} // namespace

bool write_truth_header(FILE* f, const Scenario& sc, const Renderer& renderer) {
    std::fprintf(f, "kind,id,frame,time_s,clock_utc,x_work,y_work,x_grab,y_grab,ra_hours,dec_deg,"
                    "mag,level,shower,line\n");
    char clock[32];
    clock_text(sc, 0.0, clock, sizeof clock);
    // Frame -1 marks a row that belongs to no single frame; its clock is the start time.
    std::fprintf(f, "noise,0,-1,0.0000,%s,,,,,,,,%.3f,,\n", clock, renderer.sky_noise());
    int id = 0;
    for (const auto& [gx, gy] : renderer.hot_pixels())
        std::fprintf(f, "hot,%i,-1,0.0000,%s,%.3f,%.3f,%i,%i,,,,%.1f,,\n", ++id, clock,
                     renderer.to_work_x(gx), renderer.to_work_y(gy), gx, gy, sc.hot_pixel_level);
    // The id is the event's place in the scenario list plus one, counted before the filter, so it
    // matches the ids of the per-frame nuisance rows.
    for (int i = 0; i < sc.nuisance_count; ++i) {
        const NuisanceEvent& e = sc.nuisances[i];
        if (e.kind != NuisanceKind::Glare) continue;
        std::fprintf(f, "glare,%i,-1,0.0000,%s,%.3f,%.3f,%.3f,%.3f,,,%.2f,%.1f,,\n", i + 1, clock,
                     e.x0_px, e.y0_px, renderer.to_grab_x(e.x0_px), renderer.to_grab_y(e.y0_px),
                     e.mag, e.level);
    }
    return !std::ferror(f);
}

// `info` must describe frame `n`, because the time is taken from `n` and everything else from
// `info`. A frame in which nothing happens adds no row.
bool write_truth_frame(FILE* f, const Scenario& sc, const Renderer& renderer, int n,
                       const FrameInfo& info) {
    const double t = renderer.frame_time_s(n);
    char clock[32];
    clock_text(sc, t, clock, sizeof clock);
    if (info.frozen) std::fprintf(f, "frozen,0,%i,%.4f,%s,,,,,,,,,,\n", n, t, clock);
    for (int i = 0; i < info.meteor_count; ++i) {
        const MeteorSample& m = info.meteors[i];
        std::fprintf(f, "meteor,%i,%i,%.4f,%s,%.3f,%.3f,%.3f,%.3f,%.5f,%.4f,%.2f,%.1f,%s,%.1f\n",
                     m.meteor + 1, n, t, clock, m.x_work, m.y_work, m.x_grab, m.y_grab, m.ra_hours,
                     m.dec_deg, m.mag, m.peak_grey, sc.meteors[m.meteor].shower, m.line_grey);
    }
    for (int i = 0; i < info.flash_count; ++i) {
        const FlashEvent& e = sc.flashes[info.flashes[i]];
        // The position of a flash is the centre of its area. A partial flash from x 100 to 300
        // gives 200; a full one uses the whole picture, so a width of 720 gives 360.
        const double x0 = e.partial ? e.x0_px : 0, y0 = e.partial ? e.y0_px : 0;
        const double x1 = e.partial ? e.x1_px : renderer.width();
        const double y1 = e.partial ? e.y1_px : renderer.height();
        const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
        std::fprintf(f, "flash,%i,%i,%.4f,%s,%.3f,%.3f,%.3f,%.3f,,,,%.1f,,\n", info.flashes[i] + 1,
                     n, t, clock, cx, cy, renderer.to_grab_x(cx), renderer.to_grab_y(cy),
                     info.flash_levels[i]);
    }
    for (int i = 0; i < info.nuisance_count; ++i) {
        const NuisanceSample& m = info.nuisances[i];
        const NuisanceEvent& e = sc.nuisances[m.event];
        const bool light = e.kind == NuisanceKind::Aircraft || e.kind == NuisanceKind::Satellite;
        std::fprintf(f, "%s,%i,%i,%.4f,%s,%.3f,%.3f,%.3f,%.3f,,,", nuisance_name(e.kind),
                     m.event + 1, n, t, clock, m.x_work, m.y_work, renderer.to_grab_x(m.x_work),
                     renderer.to_grab_y(m.y_work));
        // Aircraft and satellites put `m.level` in the magnitude column; the other kinds put it in
        // the level column, one comma further on.
        if (light)
            std::fprintf(f, "%.2f,,,\n", m.level);
        else
            std::fprintf(f, ",%.1f,,\n", m.level);
    }
    return !std::ferror(f);
}

} // namespace skysim
