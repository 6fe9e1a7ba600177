// Automatic field identification: finds where a snapshot points, how it is turned and how wide
// it is from the detected stars and the catalog alone, by geometric hashing of star triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "kalibron/measure/catalog_projection.h"
#include "kalibron/measure/field_state.h"
#include "kalibron/measure/plate_circle.h"
#include "kalibron/measure/star_detection.h"

namespace kalibron::measure {

// The fields the search covers: the diameter spanned by the plate circle, degrees.
constexpr double solver_min_field_deg = 10.0;
constexpr double solver_max_field_deg = 120.0;
// Bands of triangle sizes: the largest side of a band's triangles lies in [rho / 2, rho].
constexpr int solver_band_count = 5; // rho 2.5, 5, 10, 20, 40 degrees

// A catalog triangle: the stars opposite the longest, the middle and the shortest side (catalog
// indices), the longest side (radians), the two side ratios and the sense of its vertices.
struct SkyTriangle {
    std::int32_t star[3] = {};
    float longest_rad = 0.0f;
    float ratio_middle = 0.0f;
    float ratio_short = 0.0f;
    std::int32_t sense = 0; // +1 or -1
};

// A whole-sky grid of catalog stars (declination bands, right-ascension cells of about the same
// width) for nearest-star look-ups.
struct SkyGrid {
    int dec_cells = 0;
    std::vector<std::int32_t> ra_cells;   // per declination band
    std::vector<std::int32_t> band_first; // first cell of every declination band
    std::vector<std::int32_t> cell_start; // cells + 1
    std::vector<std::int32_t> entries;    // catalog indices, brightest first within a cell
};

// One band of the index: the catalog stars kept for the band (the brightest first, while fewer
// than 8 kept stars lie within rho), the triangles among them sorted by shape cell and longest
// side, the start of every shape cell, and a sky grid of the band's stars.
struct SolverBand {
    double rho_rad = 0.0;
    std::vector<std::int32_t> stars;
    std::vector<SkyTriangle> triangles;
    std::vector<std::int32_t> cell_start; // shape_cells^2 + 1 entries
    SkyGrid grid;
};

// The index of the catalog: built once per run (a few tenths of a second).
struct SolverIndex {
    const ToolCatalog* catalog = nullptr;
    std::vector<float> unit; // 3 floats per catalog star
    SolverBand bands[solver_band_count];
    SkyGrid all_stars; // every catalog star, for the final matching
};

// Builds the index over every catalog star.
void build_solver_index(const ToolCatalog& catalog, SolverIndex& index);

// The camera model of a solution: the tangent point (unit vectors of the axis and of the
// tangent plane's x and y directions, which run along the picture's x and y at the axis) and the
// pixel position of a tangent-plane point as a polynomial of order 1 or 3 (terms 1, u, v, u^2,
// uv, v^2, u^3, u^2 v, u v^2, v^3), and its inverse.
struct SolvedCamera {
    double axis[3] = {0, 0, 1};
    double ex[3] = {1, 0, 0};
    double ey[3] = {0, 1, 0};
    int order = 1;
    double to_x[10] = {}, to_y[10] = {}; // pixel from tangent-plane (u, v)
    double to_u[10] = {}, to_v[10] = {}; // tangent-plane (u, v) from pixel offsets / radius
    double x0_px = 0.0, y0_px = 0.0, scale_px = 1.0; // pixel offsets are (x - x0) / scale
};

// A matched pair: detected star (index into DetectedStars) and catalog star.
struct SolvedPair {
    std::int32_t detected = 0;
    std::int32_t catalog = 0;
};

constexpr int max_solved_pairs = 400;

struct FieldSolution {
    bool found = false;
    // The field as the catalog overlay takes it: centre at the plate circle's centre, tilt,
    // diameter (orthographic scale of the centre), and a limiting magnitude that shows about
    // as many catalog stars as were detected.
    FieldState field;
    SolvedCamera camera;
    int pair_count = 0;
    SolvedPair pairs[max_solved_pairs];
    double rms_px = 0.0;
    int tried = 0;   // triangle hypotheses checked
    int refined = 0; // of them refined
};

// Sky position (unit vector) of a pixel and pixel of a sky position for a solved camera; false
// for a direction 90 degrees or more from the axis.
void camera_pixel_to_sky(const SolvedCamera& camera, double x_px, double y_px, double (&sky)[3]);
bool camera_sky_to_pixel(const SolvedCamera& camera, const double (&sky)[3], double& x_px,
                         double& y_px);

// Searches the whole sky for the field of the detected stars (the list is not changed). For a
// ladder of trial scales (fields of 120 down to 10 degrees, steps of 1.2) every triangle of the
// brightest image stars (80, thinned as the catalog's band stars) is looked up among the catalog
// triangles of the same shape (side ratios within 0.015), sense and size (within 14 %); each hit
// gives a pointing and scale that is checked first: at least 6 of the other 22 brightest image
// stars, and 30 % of them, must land on a catalog star of the field's brightest. The survivors
// are refined by least squares over all matched stars and accepted when the matches stand far
// above what chance gives (at least 8, and chance + 5 sqrt(chance) + 3, judged on all stars or
// on the 60 brightest) with a residual of at most 1 px (order 3 from 30 stars). A pointing that
// failed is not refined again. The search stops after 150 000 hypotheses or 2 000 refinements, so
// that an image that cannot be solved ends in bounded time (the same for every run). False when
// none is found.
bool solve_field(const SolverIndex& index, const DetectedStars& detected, const PlateCircle& circle,
                 FieldSolution& solution);

} // namespace kalibron::measure
