#include "kalibron/measure/field_solver.h"

#include "common/astro/astro_constants.h"

#include <algorithm>
#include <cmath>

namespace kalibron::measure {
namespace {

// Stars kept per disc of a band's size; the image keeps a few more, as its brightness order
// differs from the catalog's (colour, clouds, noise).
constexpr int catalog_stars_per_disc = 8;
constexpr int image_stars_per_disc = 12;
constexpr int shape_cells = 100;
constexpr double shape_tolerance = 0.015;
// Trial scales step by this factor; a catalog triangle's longest side may differ by its root
// and a margin from the image triangle's.
constexpr double scale_step = 1.2;
constexpr double size_tolerance = 1.14;
// Image stars used for the triangles, for the first check and for the refinement.
constexpr int triangle_pool = 80;
constexpr int check_stars = 25;
constexpr int refine_stars = 200;
constexpr int first_round_stars = 60;
constexpr int min_matched_stars = 8;
constexpr double max_rms_px = 1.0;
// The search gives up after this many triangle hypotheses or refinements: an image that cannot
// be solved would otherwise go through every scale (some 3 s on one core). The solved snapshots
// of the benchmark need at most 111 102 hypotheses and 1 577 refinements.
constexpr int max_hypotheses = 150000;
constexpr int max_refinements = 2000;

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator-(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(const Vec& a, const Vec& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(double k, const Vec& a) {
    return {k * a.x, k * a.y, k * a.z};
}
double dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec normalized(const Vec& a) {
    const double n = std::sqrt(dot(a, a));
    return n > 0 ? (1.0 / n) * a : Vec{0, 0, 1};
}
double angle_between(const Vec& a, const Vec& b) {
    // atan2 of |a x b| and a.b: accurate for small and large angles.
    const Vec c = cross(a, b);
    return std::atan2(std::sqrt(dot(c, c)), dot(a, b));
}

Vec star_vector(const SolverIndex& index, int i) {
    const float* u = &index.unit[3 * static_cast<std::size_t>(i)];
    return {u[0], u[1], u[2]};
}

void ra_dec_of(const Vec& v, double& ra_hours, double& dec_deg) {
    double ra = std::atan2(v.y, v.x) / astro::radians_per_hour;
    if (ra < 0) ra += 24.0;
    if (ra >= 24.0) ra -= 24.0;
    dec_deg = std::asin(std::clamp(v.z, -1.0, 1.0)) / astro::radians_per_degree;
    ra_hours = ra;
}

// --- sky grid ---------------------------------------------------------------------------------

void grid_cell_range(const SkyGrid& g, int band, double ra_rad, double half_width_rad, int& first,
                     int& last, bool& all) {
    const int n = g.ra_cells[band];
    all = half_width_rad >= astro::pi || n <= 3;
    if (all) {
        first = 0, last = n - 1;
        return;
    }
    const double cell = 2.0 * astro::pi / n;
    first = static_cast<int>(std::floor((ra_rad - half_width_rad) / cell));
    last = static_cast<int>(std::floor((ra_rad + half_width_rad) / cell));
}

int grid_cell_of(const SkyGrid& g, double ra_rad, double dec_rad) {
    const double h = astro::pi / g.dec_cells;
    int band = static_cast<int>((dec_rad + astro::pi / 2) / h);
    band = std::clamp(band, 0, g.dec_cells - 1);
    double ra = std::fmod(ra_rad, 2.0 * astro::pi);
    if (ra < 0) ra += 2.0 * astro::pi;
    int cell = static_cast<int>(ra / (2.0 * astro::pi) * g.ra_cells[band]);
    cell = std::clamp(cell, 0, g.ra_cells[band] - 1);
    return g.band_first[band] + cell;
}

void build_grid(const SolverIndex& index, const std::vector<std::int32_t>& stars, double cell_rad,
                SkyGrid& g) {
    g.dec_cells = std::max(1, static_cast<int>(std::ceil(astro::pi / cell_rad)));
    const double h = astro::pi / g.dec_cells;
    g.ra_cells.assign(g.dec_cells, 1);
    g.band_first.assign(g.dec_cells + 1, 0);
    for (int b = 0; b < g.dec_cells; ++b) {
        const double dec_mid = -astro::pi / 2 + (b + 0.5) * h;
        g.ra_cells[b] =
            std::max(1, static_cast<int>(std::floor(2.0 * astro::pi * std::cos(dec_mid) / h)));
        g.band_first[b + 1] = g.band_first[b] + g.ra_cells[b];
    }
    const int cells = g.band_first[g.dec_cells];
    std::vector<std::int32_t> cell_of(stars.size());
    g.cell_start.assign(cells + 1, 0);
    const ToolCatalog& catalog = *index.catalog;
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const astro::CatalogRecord& r = catalog.records.records[stars[k]];
        cell_of[k] = grid_cell_of(g, r.ra_hours * astro::radians_per_hour,
                                  r.dec_deg * astro::radians_per_degree);
        ++g.cell_start[cell_of[k] + 1];
    }
    for (int c = 0; c < cells; ++c) g.cell_start[c + 1] += g.cell_start[c];
    g.entries.assign(stars.size(), 0);
    std::vector<std::int32_t> fill(g.cell_start.begin(), g.cell_start.end() - 1);
    // Stars in order: a cell keeps the catalog's brightness order.
    for (std::size_t k = 0; k < stars.size(); ++k) g.entries[fill[cell_of[k]]++] = stars[k];
}

// Calls visit(catalog index) for the stars of the grid's cells within radius of a direction (a
// superset of the stars within the radius), brightest first in each cell; a visit that returns
// false ends the walk of its cell.
template <typename Visit>
void visit_near(const SkyGrid& g, const Vec& v, double radius_rad, Visit&& visit) {
    const double ra = std::atan2(v.y, v.x);
    const double dec = std::asin(std::clamp(v.z, -1.0, 1.0));
    const double h = astro::pi / g.dec_cells;
    const int lo = std::max(0, static_cast<int>((dec - radius_rad + astro::pi / 2) / h));
    const int hi =
        std::min(g.dec_cells - 1, static_cast<int>((dec + radius_rad + astro::pi / 2) / h));
    const double worst_dec = std::min(astro::pi / 2, std::fabs(dec) + radius_rad);
    const double c = std::cos(worst_dec);
    const double half = c > 1e-6 ? radius_rad / c : 10.0;
    for (int b = lo; b <= hi; ++b) {
        int first = 0, last = 0;
        bool all = false;
        grid_cell_range(g, b, ra < 0 ? ra + 2 * astro::pi : ra, half, first, last, all);
        const int n = g.ra_cells[b];
        if (!all && last - first + 1 >= n) first = 0, last = n - 1;
        for (int k = first; k <= last; ++k) {
            const int cell = g.band_first[b] + ((k % n) + n) % n;
            for (int e = g.cell_start[cell]; e < g.cell_start[cell + 1]; ++e)
                if (!visit(g.entries[e])) break;
        }
    }
}

// --- triangles --------------------------------------------------------------------------------

// Sides and labelling of a triangle of unit vectors: false when its size or shape falls outside
// the band, or (for image triangles, `strict`) when two sides are too alike to label the
// vertices safely.
bool make_triangle(const Vec (&p)[3], double rho, bool strict, int (&order)[3], double& longest,
                   double& r_middle, double& r_short, int& sense) {
    // side[k] is opposite vertex k
    const double side[3] = {angle_between(p[1], p[2]), angle_between(p[0], p[2]),
                            angle_between(p[0], p[1])};
    int o[3] = {0, 1, 2};
    std::sort(o, o + 3, [&](int a, int b) { return side[a] > side[b]; });
    longest = side[o[0]];
    if (longest > rho || longest < 0.5 * rho || side[o[2]] < rho / 8.0) return false;
    r_middle = side[o[1]] / longest;
    r_short = side[o[2]] / longest;
    if (strict && (1.0 - r_middle < 0.03 || r_middle - r_short < 0.03)) return false;
    for (int k = 0; k < 3; ++k) order[k] = o[k];
    sense = dot(p[o[0]], cross(p[o[1]], p[o[2]])) >= 0 ? 1 : -1;
    return true;
}

int shape_cell(double r_middle, double r_short) {
    const int a = std::clamp(static_cast<int>(r_middle * shape_cells), 0, shape_cells - 1);
    const int b = std::clamp(static_cast<int>(r_short * shape_cells), 0, shape_cells - 1);
    return a * shape_cells + b;
}

void build_band(SolverIndex& index, int b) {
    SolverBand& band = index.bands[b];
    band.rho_rad = 2.5 * std::pow(2.0, b) * astro::radians_per_degree;
    const double rho = band.rho_rad;
    const double cos_rho = std::cos(rho);
    const ToolCatalog& catalog = *index.catalog;
    // Greedy thinning, brightest first: a star is kept while fewer than the allowed number of
    // kept stars lie within rho of it. The kept stars go into a growing grid.
    SkyGrid g;
    {
        std::vector<std::int32_t> none;
        build_grid(index, none, rho / 2, g);
    }
    const int cells = g.band_first[g.dec_cells];
    std::vector<std::vector<std::int32_t>> kept_in(cells);
    band.stars.clear();
    for (int i = 0; i < catalog.records.count; ++i) {
        const Vec v = star_vector(index, i);
        int near = 0;
        const double ra = std::atan2(v.y, v.x);
        const double dec = std::asin(std::clamp(v.z, -1.0, 1.0));
        // visit_near walks the grid's entries: use the growing lists instead.
        const double h = astro::pi / g.dec_cells;
        const int lo = std::max(0, static_cast<int>((dec - rho + astro::pi / 2) / h));
        const int hi = std::min(g.dec_cells - 1, static_cast<int>((dec + rho + astro::pi / 2) / h));
        const double c = std::cos(std::min(astro::pi / 2, std::fabs(dec) + rho));
        const double half = c > 1e-6 ? rho / c : 10.0;
        for (int bb = lo; bb <= hi && near < catalog_stars_per_disc; ++bb) {
            int first = 0, last = 0;
            bool all = false;
            grid_cell_range(g, bb, ra < 0 ? ra + 2 * astro::pi : ra, half, first, last, all);
            const int n = g.ra_cells[bb];
            if (!all && last - first + 1 >= n) first = 0, last = n - 1;
            for (int k = first; k <= last && near < catalog_stars_per_disc; ++k) {
                const int cell = g.band_first[bb] + ((k % n) + n) % n;
                for (const std::int32_t j : kept_in[cell])
                    if (dot(v, star_vector(index, j)) > cos_rho) ++near;
            }
        }
        if (near >= catalog_stars_per_disc) continue;
        band.stars.push_back(i);
        kept_in[grid_cell_of(g, ra, dec)].push_back(i);
    }
    build_grid(index, band.stars, rho / 4, band.grid);
    g = band.grid;

    // Triangles with all sides within rho: from each kept star the later kept stars near it.
    band.triangles.clear();
    std::vector<std::int32_t> rank(catalog.records.count, -1);
    for (std::size_t k = 0; k < band.stars.size(); ++k)
        rank[band.stars[k]] = static_cast<std::int32_t>(k);
    std::vector<std::int32_t> near;
    for (std::size_t k = 0; k < band.stars.size(); ++k) {
        const int a = band.stars[k];
        const Vec va = star_vector(index, a);
        near.clear();
        visit_near(g, va, rho, [&](std::int32_t j) {
            if (rank[j] > static_cast<std::int32_t>(k) && dot(va, star_vector(index, j)) > cos_rho)
                near.push_back(j);
            return true;
        });
        if (near.size() > 24) near.resize(24);
        for (std::size_t m = 0; m < near.size(); ++m)
            for (std::size_t n = m + 1; n < near.size(); ++n) {
                const Vec p[3] = {va, star_vector(index, near[m]), star_vector(index, near[n])};
                const int ids[3] = {a, near[m], near[n]};
                int order[3];
                double longest = 0, rm = 0, rs = 0;
                int sense = 0;
                if (!make_triangle(p, rho, false, order, longest, rm, rs, sense)) continue;
                SkyTriangle t;
                for (int q = 0; q < 3; ++q) t.star[q] = ids[order[q]];
                t.longest_rad = static_cast<float>(longest);
                t.ratio_middle = static_cast<float>(rm);
                t.ratio_short = static_cast<float>(rs);
                t.sense = sense;
                band.triangles.push_back(t);
            }
    }
    std::sort(band.triangles.begin(), band.triangles.end(),
              [](const SkyTriangle& x, const SkyTriangle& y) {
                  const int cx = shape_cell(x.ratio_middle, x.ratio_short);
                  const int cy = shape_cell(y.ratio_middle, y.ratio_short);
                  return cx != cy ? cx < cy : x.longest_rad < y.longest_rad;
              });
    band.cell_start.assign(shape_cells * shape_cells + 1, 0);
    for (const SkyTriangle& t : band.triangles)
        ++band.cell_start[shape_cell(t.ratio_middle, t.ratio_short) + 1];
    for (int c = 0; c < shape_cells * shape_cells; ++c)
        band.cell_start[c + 1] += band.cell_start[c];
}

// --- least squares ----------------------------------------------------------------------------

int term_count(int order) {
    return order >= 3 ? 10 : 3;
}

void terms(double u, double v, int order, double (&t)[10]) {
    t[0] = 1, t[1] = u, t[2] = v;
    if (order < 3) return;
    t[3] = u * u, t[4] = u * v, t[5] = v * v;
    t[6] = u * u * u, t[7] = u * u * v, t[8] = u * v * v, t[9] = v * v * v;
}

double evaluate(const double (&c)[10], double u, double v, int order) {
    double t[10];
    terms(u, v, order, t);
    double s = 0;
    for (int k = 0; k < term_count(order); ++k) s += c[k] * t[k];
    return s;
}

// Solves the n x n system a x = b in place (Gaussian elimination with partial pivoting); false
// when singular.
bool solve_linear(double (&a)[10][10], double (&b)[2][10], int n) {
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
        if (pivot != col) {
            for (int k = 0; k < n; ++k) std::swap(a[col][k], a[pivot][k]);
            std::swap(b[0][col], b[0][pivot]);
            std::swap(b[1][col], b[1][pivot]);
        }
        for (int r = 0; r < n; ++r) {
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            if (f == 0.0) continue;
            for (int k = col; k < n; ++k) a[r][k] -= f * a[col][k];
            b[0][r] -= f * b[0][col];
            b[1][r] -= f * b[1][col];
        }
    }
    for (int r = 0; r < n; ++r) {
        b[0][r] /= a[r][r];
        b[1][r] /= a[r][r];
    }
    return true;
}

// Fits (X, Y) = P(u, v) by least squares over n points.
bool fit_polynomial(const double* u, const double* v, const double* x, const double* y, int n,
                    int order, double (&cx)[10], double (&cy)[10]) {
    const int m = term_count(order);
    if (n < m + 2) return false;
    double a[10][10] = {};
    double b[2][10] = {};
    for (int i = 0; i < n; ++i) {
        double t[10];
        terms(u[i], v[i], order, t);
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) a[r][c] += t[r] * t[c];
            b[0][r] += t[r] * x[i];
            b[1][r] += t[r] * y[i];
        }
    }
    if (!solve_linear(a, b, m)) return false;
    for (int k = 0; k < 10; ++k) cx[k] = cy[k] = 0;
    for (int k = 0; k < m; ++k) cx[k] = b[0][k], cy[k] = b[1][k];
    return true;
}

Vec vec_of(const double (&a)[3]) {
    return {a[0], a[1], a[2]};
}
void store(double (&a)[3], const Vec& v) {
    a[0] = v.x, a[1] = v.y, a[2] = v.z;
}

// A camera of a gnomonic lens of focal length f (pixels) whose picture frame is the rotation r
// (columns: picture x, picture y, axis) about the plate circle's centre.
SolvedCamera initial_camera(const Vec (&r)[3], double f, const PlateCircle& circle) {
    SolvedCamera c;
    store(c.ex, r[0]);
    store(c.ey, r[1]);
    store(c.axis, r[2]);
    c.order = 1;
    c.to_x[0] = circle.x_px, c.to_x[1] = f;
    c.to_y[0] = circle.y_px, c.to_y[2] = f;
    c.x0_px = circle.x_px, c.y0_px = circle.y_px;
    c.scale_px = circle.radius_px > 0 ? circle.radius_px : 1.0;
    c.to_u[1] = c.scale_px / f;
    c.to_v[2] = c.scale_px / f;
    return c;
}

struct ImageStar {
    double x = 0, y = 0;
    int detected = 0;
};

struct Work {
    const SolverIndex* index = nullptr;
    const PlateCircle* circle = nullptr;
    std::vector<ImageStar> stars; // heaviest first
};

Vec image_vector(const ImageStar& s, const PlateCircle& circle, double f) {
    return normalized({s.x - circle.x_px, s.y - circle.y_px, f});
}

// Matches the image stars against the catalog stars not fainter than the limit with a solved
// camera; each catalog star goes to its nearest image star. Returns the pair count.
int match_stars(Work& w, const SolvedCamera& camera, int use, float limit_mag, double tol_px,
                double tol_growth, SolvedPair* pairs, int max_pairs) {
    const SolverIndex& index = *w.index;
    const ToolCatalog& catalog = *index.catalog;
    const double f = std::fabs(camera.to_x[1]) + std::fabs(camera.to_x[2]);
    std::vector<std::pair<int, int>> found; // (image star, catalog star)
    for (int i = 0; i < use; ++i) {
        const ImageStar& s = w.stars[i];
        double sky[3];
        camera_pixel_to_sky(camera, s.x, s.y, sky);
        const Vec v = vec_of(sky);
        const double r = std::hypot(s.x - w.circle->x_px, s.y - w.circle->y_px);
        const double tol = (tol_px + tol_growth * r) / f;
        const double cos_tol = std::cos(tol);
        int best = -1;
        double best_dot = cos_tol;
        visit_near(index.all_stars, v, tol, [&](std::int32_t j) {
            if (catalog.records.records[j].magnitude > limit_mag) return false;
            const double d = dot(v, star_vector(index, j));
            if (d > best_dot) best_dot = d, best = j;
            return true;
        });
        if (best >= 0) found.push_back({i, best});
    }
    // One image star per catalog star: a catalog star claimed twice keeps neither (ambiguous).
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    int n = 0;
    for (std::size_t k = 0; k < found.size(); ++k) {
        const bool twin = (k > 0 && found[k - 1].second == found[k].second) ||
                          (k + 1 < found.size() && found[k + 1].second == found[k].second);
        if (twin || n >= max_pairs) continue;
        pairs[n++] = {found[k].first, found[k].second};
    }
    return n;
}

// Fits the camera to the pairs (image star index in `pairs[].detected` for now); returns the rms
// pixel residual, or a negative value when the fit fails.
double fit_camera(const Work& w, SolvedCamera& camera, const SolvedPair* pairs, int n, int order) {
    const SolverIndex& index = *w.index;
    std::vector<double> u(n), v(n), x(n), y(n), p(n), q(n);
    const Vec axis = vec_of(camera.axis), ex = vec_of(camera.ex), ey = vec_of(camera.ey);
    for (int k = 0; k < n; ++k) {
        const Vec s = star_vector(index, pairs[k].catalog);
        const double d = dot(s, axis);
        if (!(d > 1e-3)) return -1.0;
        u[k] = dot(s, ex) / d;
        v[k] = dot(s, ey) / d;
        x[k] = w.stars[pairs[k].detected].x;
        y[k] = w.stars[pairs[k].detected].y;
        p[k] = (x[k] - camera.x0_px) / camera.scale_px;
        q[k] = (y[k] - camera.y0_px) / camera.scale_px;
    }
    SolvedCamera c = camera;
    c.order = order;
    if (!fit_polynomial(u.data(), v.data(), x.data(), y.data(), n, order, c.to_x, c.to_y) ||
        !fit_polynomial(p.data(), q.data(), u.data(), v.data(), n, order, c.to_u, c.to_v))
        return -1.0;
    auto residual2 = [&](int k) {
        const double dx = evaluate(c.to_x, u[k], v[k], order) - x[k];
        const double dy = evaluate(c.to_y, u[k], v[k], order) - y[k];
        return dx * dx + dy * dy;
    };
    double sum2 = 0;
    for (int k = 0; k < n; ++k) sum2 += residual2(k);
    double rms = std::sqrt(sum2 / n);
    // Once more without the pairs beyond three times the residual (a wrong pair pulls a
    // least-squares fit towards itself).
    const double limit2 = std::max(9.0 * rms * rms, 1.0);
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        if (residual2(k) > limit2) continue;
        u[kept] = u[k], v[kept] = v[k], x[kept] = x[k], y[kept] = y[k], p[kept] = p[k],
        q[kept] = q[k];
        ++kept;
    }
    if (kept < n) {
        SolvedCamera again = c;
        if (fit_polynomial(u.data(), v.data(), x.data(), y.data(), kept, order, again.to_x,
                           again.to_y) &&
            fit_polynomial(p.data(), q.data(), u.data(), v.data(), kept, order, again.to_u,
                           again.to_v)) {
            c = again;
            sum2 = 0;
            for (int k = 0; k < kept; ++k) sum2 += residual2(k);
            rms = std::sqrt(sum2 / kept);
        }
    }
    camera = c;
    return rms;
}

// Moves the tangent point of a camera to the sky position of the plate circle's centre, the
// tangent plane's axes along the picture's x and y there (the fit is then redone in it).
void recentre(SolvedCamera& c, const PlateCircle& circle) {
    double a[3], b[3];
    camera_pixel_to_sky(c, circle.x_px, circle.y_px, a);
    camera_pixel_to_sky(c, circle.x_px + 1.0, circle.y_px, b);
    const Vec axis = vec_of(a);
    Vec ex = vec_of(b) - axis;
    ex = normalized(ex - dot(ex, axis) * axis);
    const Vec ey = cross(axis, ex);
    store(c.axis, axis), store(c.ex, ex), store(c.ey, ey);
}

// The magnitude of the n-th brightest catalog star within an angle of the axis.
float magnitude_for_count(const SolverIndex& index, const Vec& axis, double radius_rad, int n) {
    const ToolCatalog& catalog = *index.catalog;
    const double c = std::cos(radius_rad);
    int seen = 0;
    for (int i = 0; i < catalog.records.count; ++i) {
        if (dot(axis, star_vector(index, i)) <= c) continue;
        if (++seen >= n) return catalog.records.records[i].magnitude;
    }
    return catalog.records.count > 0 ? catalog.records.records[catalog.records.count - 1].magnitude
                                     : 8.0f;
}

// Refines a pointing found by a triangle: rounds of matching and fitting with a shrinking
// tolerance. True with the solution filled when the result is sound.
bool refine(Work& w, SolvedCamera camera, FieldSolution& solution) {
    const SolverIndex& index = *w.index;
    const PlateCircle& circle = *w.circle;
    const int stars = static_cast<int>(w.stars.size());
    const int use = std::min(stars, refine_stars);
    const double f0 = camera.to_x[1];
    const double field_radius = std::atan(circle.radius_px / f0);
    SolvedPair pairs[max_solved_pairs];

    // First the brightest: as many image stars as catalog stars of the field, with the loose
    // tolerance of an unrefined pointing. Chance alone pairs about n t^2 / R^2 of them.
    const int first = std::min(stars, first_round_stars);
    const float first_limit =
        magnitude_for_count(index, vec_of(camera.axis), field_radius, first_round_stars);
    int n = match_stars(w, camera, first, first_limit, 3.0, 0.02, pairs, max_solved_pairs);
    if (n < min_matched_stars || 10 * n < 2 * first) return false;
    double rms = fit_camera(w, camera, pairs, n, 1);
    if (rms < 0) return false;

    // Then every star against the catalog down to 1.5 times their number, the tolerance
    // shrinking with the residual; the third order once enough stars carry it.
    const int catalog_stars = 3 * use / 2;
    const float limit =
        magnitude_for_count(index, vec_of(camera.axis), field_radius, catalog_stars);
    double tol = 3.0, growth = 0.01;
    int order = 1;
    for (int round = 0; round < 4; ++round) {
        n = match_stars(w, camera, use, limit, tol, growth, pairs, max_solved_pairs);
        if (n < min_matched_stars) return false;
        order = round >= 1 && n >= 30 ? 3 : 1;
        rms = fit_camera(w, camera, pairs, n, order);
        if (rms < 0) return false;
        recentre(camera, circle);
        rms = fit_camera(w, camera, pairs, n, order);
        if (rms < 0) return false;
        tol = std::clamp(3.0 * rms, 1.5, 2.5);
        growth = 0.0;
    }
    // Sound only far above what chance gives: each catalog star covers a share t^2 / R^2 of the
    // plate circle. Judged on all stars, and on the brightest against as many catalog stars
    // (a picture full of noise blobs has its real stars among its brightest).
    const double share = tol * tol / (circle.radius_px * circle.radius_px);
    auto sound = [&](int n_stars, int n_catalog, int matched) {
        const double chance = n_stars * std::min(1.0, n_catalog * share);
        return matched >=
               std::max<double>(min_matched_stars, chance + 5.0 * std::sqrt(chance) + 3.0);
    };
    const int top = std::min(stars, first_round_stars);
    const float top_limit =
        magnitude_for_count(index, vec_of(camera.axis), field_radius, 3 * top / 2);
    const int top_matched =
        match_stars(w, camera, top, top_limit, tol, 0.0, pairs, max_solved_pairs);
    n = match_stars(w, camera, use, limit, tol, 0.0, pairs, max_solved_pairs);
    if (!sound(use, catalog_stars, n) && !sound(top, 3 * top / 2, top_matched)) return false;
    order = n >= 30 ? 3 : 1;
    rms = fit_camera(w, camera, pairs, n, order);
    if (rms < 0 || rms > max_rms_px) return false;
    recentre(camera, circle);
    rms = fit_camera(w, camera, pairs, n, order);
    if (rms < 0 || rms > max_rms_px) return false;

    solution.camera = camera;
    solution.rms_px = rms;
    solution.pair_count = n;
    for (int k = 0; k < n; ++k)
        solution.pairs[k] = {w.stars[pairs[k].detected].detected, pairs[k].catalog};

    // The overlay's field: orthographic scale and turn of the picture at the centre.
    const Vec axis = vec_of(camera.axis);
    double ra = 0, dec = 0;
    ra_dec_of(axis, ra, dec);
    Vec east = cross({0, 0, 1}, axis);
    if (dot(east, east) < 1e-12) east = {0, 1, 0};
    east = normalized(east);
    const Vec north = cross(axis, east);
    const double eps = 1e-4;
    double x0 = 0, y0 = 0, xe = 0, ye = 0, xn = 0, yn = 0;
    double s0[3], se[3], sn[3];
    store(s0, axis);
    store(se, normalized(axis + eps * east));
    store(sn, normalized(axis + eps * north));
    camera_sky_to_pixel(camera, s0, x0, y0);
    camera_sky_to_pixel(camera, se, xe, ye);
    camera_sky_to_pixel(camera, sn, xn, yn);
    const double dx_de = (xe - x0) / eps, dy_de = (ye - y0) / eps;
    const double dx_dn = (xn - x0) / eps, dy_dn = (yn - y0) / eps;
    const double m_cos = 0.5 * (-dx_de - dy_dn);
    const double m_sin = 0.5 * (dy_de - dx_dn);
    double tilt = std::atan2(m_sin, m_cos) / astro::radians_per_degree;
    int tilt_deg = static_cast<int>(std::lround(tilt));
    tilt_deg = ((tilt_deg % 360) + 360) % 360;
    // The orthographic scale that puts the sky seen at 0.6 of the radius (along the picture's
    // x) on its pixel: the centre's own scale would blow up a wide gnomonic field.
    double ring[3];
    camera_pixel_to_sky(camera, circle.x_px + 0.6 * circle.radius_px, circle.y_px, ring);
    const double theta = angle_between(axis, vec_of(ring));
    const double m =
        theta > 1e-9 ? 0.6 * circle.radius_px / std::sin(theta) : std::hypot(m_cos, m_sin);
    FieldState& field = solution.field;
    field.ra0_hours = ra;
    field.dec0_deg = dec;
    field.tilt_deg = tilt_deg;
    field.field_deg =
        2.0 * std::asin(std::min(1.0, circle.radius_px / m)) / astro::radians_per_degree;
    const float shown =
        magnitude_for_count(index, axis, field.field_deg / 2 * astro::radians_per_degree,
                            static_cast<int>(w.stars.size() * 3 / 2));
    field.limit_mag = std::clamp(std::round(shown * 10.0) / 10.0, 2.0, 8.0);
    solution.found = true;
    return true;
}

// Rotation (columns picture x, picture y, axis in sky coordinates) taking the image triangle
// onto the catalog triangle: the frames of each triangle's mean direction and first vertex.
bool triangle_rotation(const Vec (&img)[3], const Vec (&sky)[3], Vec (&r)[3]) {
    const Vec mi = normalized(img[0] + img[1] + img[2]);
    const Vec ms = normalized(sky[0] + sky[1] + sky[2]);
    Vec ai = img[0] - dot(img[0], mi) * mi;
    Vec as = sky[0] - dot(sky[0], ms) * ms;
    if (dot(ai, ai) < 1e-16 || dot(as, as) < 1e-16) return false;
    ai = normalized(ai), as = normalized(as);
    const Vec bi = cross(mi, ai), bs = cross(ms, as);
    // R = S I^T with I = [mi ai bi], S = [ms as bs]; its columns are R e_x, R e_y, R e_z.
    const Vec e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        const double cm = dot(e[k], mi), ca = dot(e[k], ai), cb = dot(e[k], bi);
        r[k] = cm * ms + ca * as + cb * bs;
    }
    return true;
}

// Counts the check stars other than the triangle's own that land within tolerance of a catalog
// star not fainter than the limit (each catalog star once).
int quick_check(const Work& w, const Vec (&r)[3], double f, float limit_mag,
                const ImageStar& centre, const int (&own)[3], int checks) {
    const SolverIndex& index = *w.index;
    const PlateCircle& circle = *w.circle;
    const astro::CatalogRecord* records = index.catalog->records.records;
    int hits = 0;
    std::int32_t taken[check_stars];
    for (int i = 0; i < checks; ++i) {
        if (i == own[0] || i == own[1] || i == own[2]) continue;
        const ImageStar& s = w.stars[i];
        const Vec u = image_vector(s, circle, f);
        const Vec v = u.x * r[0] + u.y * r[1] + u.z * r[2];
        const double tol = (2.5 + 0.025 * std::hypot(s.x - centre.x, s.y - centre.y)) / f;
        double best_dot = std::cos(tol);
        int best = -1;
        visit_near(index.all_stars, v, tol, [&](std::int32_t j) {
            if (records[j].magnitude > limit_mag) return false;
            const double d = dot(v, star_vector(index, j));
            if (d > best_dot) best_dot = d, best = j;
            return true;
        });
        if (best < 0) continue;
        bool again = false;
        for (int k = 0; k < hits; ++k) again = again || taken[k] == best;
        if (!again) taken[hits++] = best;
    }
    return hits;
}

// Greedy thinning of the image stars for a band at a trial scale, heaviest first (as the
// catalog's band stars were chosen).
void thin_image_stars(const std::vector<Vec>& u, double rho, std::vector<int>& kept) {
    kept.clear();
    const double cos_rho = std::cos(rho);
    for (int i = 0; i < static_cast<int>(u.size()); ++i) {
        int near = 0;
        for (const int k : kept)
            if (dot(u[i], u[k]) > cos_rho) ++near;
        if (near < image_stars_per_disc) kept.push_back(i);
    }
}

} // namespace

void camera_pixel_to_sky(const SolvedCamera& c, double x_px, double y_px, double (&sky)[3]) {
    const double p = (x_px - c.x0_px) / c.scale_px, q = (y_px - c.y0_px) / c.scale_px;
    const double u = evaluate(c.to_u, p, q, c.order), v = evaluate(c.to_v, p, q, c.order);
    store(sky, normalized(vec_of(c.axis) + u * vec_of(c.ex) + v * vec_of(c.ey)));
}

bool camera_sky_to_pixel(const SolvedCamera& c, const double (&sky)[3], double& x_px,
                         double& y_px) {
    const Vec s = vec_of(sky);
    const double d = dot(s, vec_of(c.axis));
    if (!(d > 1e-6)) return false;
    const double u = dot(s, vec_of(c.ex)) / d, v = dot(s, vec_of(c.ey)) / d;
    x_px = evaluate(c.to_x, u, v, c.order);
    y_px = evaluate(c.to_y, u, v, c.order);
    return true;
}

void build_solver_index(const ToolCatalog& catalog, SolverIndex& index) {
    index.catalog = &catalog;
    const int n = catalog.records.count;
    index.unit.assign(3 * static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const CatalogDirection& d = catalog.directions[i];
        index.unit[3 * i] = d.cos_dec * d.cos_ra;
        index.unit[3 * i + 1] = d.cos_dec * d.sin_ra;
        index.unit[3 * i + 2] = d.sin_dec;
    }
    for (int b = 0; b < solver_band_count; ++b) build_band(index, b);
    std::vector<std::int32_t> all(n);
    for (int i = 0; i < n; ++i) all[i] = i;
    build_grid(index, all, 0.5 * astro::radians_per_degree, index.all_stars);
}

bool solve_field(const SolverIndex& index, const DetectedStars& detected, const PlateCircle& circle,
                 FieldSolution& solution) {
    solution.found = false;
    solution.pair_count = 0;
    solution.tried = 0;
    solution.refined = 0;
    if (index.catalog == nullptr || detected.count < min_matched_stars || circle.radius_px <= 0)
        return false;
    Work w;
    w.index = &index;
    w.circle = &circle;
    for (int i = detected.count - 1; i >= 0; --i)
        w.stars.push_back({detected.x_px[i], detected.y_px[i], i});
    const int pool = std::min<int>(static_cast<int>(w.stars.size()), triangle_pool);
    const int checks = std::min<int>(static_cast<int>(w.stars.size()), check_stars);
    const double radius = circle.radius_px;
    const double f_min = radius / std::tan(solver_max_field_deg / 2 * astro::radians_per_degree);
    const double f_max = radius / std::tan(solver_min_field_deg / 2 * astro::radians_per_degree);
    std::vector<Vec> u(pool);
    std::vector<int> kept;
    struct Failed {
        Vec axis;
        double f;
    };
    std::vector<Failed> failed;
    const double cos_same = std::cos(0.5 * astro::radians_per_degree);
    for (double f = f_min; f < f_max * scale_step; f *= scale_step) {
        const double field = 2.0 * std::atan(radius / f);
        for (int i = 0; i < pool; ++i) u[i] = image_vector(w.stars[i], circle, f);
        // The check runs against the catalog stars down to the magnitude that gives about
        // twice the check stars in a field of this size (from the whole sky's count).
        const double cap = 0.5 * (1.0 - std::cos(std::atan(radius / f)));
        const int rank =
            std::min(index.catalog->records.count - 1, static_cast<int>(2.0 * check_stars / cap));
        const float check_mag = rank >= 0 ? index.catalog->records.records[rank].magnitude : 0.0f;
        for (int b = 0; b < solver_band_count; ++b) {
            const SolverBand& band = index.bands[b];
            if (band.rho_rad < field / 8 || band.rho_rad > field / 2) continue;
            thin_image_stars(u, band.rho_rad * size_tolerance, kept);
            const double cos_rho = std::cos(band.rho_rad * size_tolerance);
            const int k_count = static_cast<int>(kept.size());
            for (int a = 0; a < k_count; ++a)
                for (int bb = a + 1; bb < k_count; ++bb) {
                    if (dot(u[kept[a]], u[kept[bb]]) < cos_rho) continue;
                    for (int c = bb + 1; c < k_count; ++c) {
                        const int ids[3] = {kept[a], kept[bb], kept[c]};
                        const Vec p[3] = {u[ids[0]], u[ids[1]], u[ids[2]]};
                        int order[3];
                        double longest = 0, rm = 0, rs = 0;
                        int sense = 0;
                        // The image triangle may be up to the size tolerance larger or smaller
                        // than the band allows at this trial scale.
                        if (!make_triangle(p, band.rho_rad * size_tolerance, true, order, longest,
                                           rm, rs, sense) ||
                            longest < 0.5 * band.rho_rad / size_tolerance)
                            continue;
                        const int m_lo = static_cast<int>((rm - shape_tolerance) * shape_cells);
                        const int m_hi = static_cast<int>((rm + shape_tolerance) * shape_cells);
                        const int s_lo = static_cast<int>((rs - shape_tolerance) * shape_cells);
                        const int s_hi = static_cast<int>((rs + shape_tolerance) * shape_cells);
                        for (int cm = std::max(0, m_lo); cm <= std::min(shape_cells - 1, m_hi);
                             ++cm)
                            for (int cs = std::max(0, s_lo); cs <= std::min(shape_cells - 1, s_hi);
                                 ++cs) {
                                const int cell = cm * shape_cells + cs;
                                auto first = band.triangles.begin() + band.cell_start[cell];
                                auto last = band.triangles.begin() + band.cell_start[cell + 1];
                                const float lo = static_cast<float>(longest / size_tolerance);
                                const float hi = static_cast<float>(longest * size_tolerance);
                                auto it = std::lower_bound(first, last, lo,
                                                           [](const SkyTriangle& t, float v) {
                                                               return t.longest_rad < v;
                                                           });
                                for (; it != last && it->longest_rad <= hi; ++it) {
                                    const SkyTriangle& t = *it;
                                    if (t.sense != sense ||
                                        std::fabs(t.ratio_middle - rm) > shape_tolerance ||
                                        std::fabs(t.ratio_short - rs) > shape_tolerance)
                                        continue;
                                    if (solution.tried >= max_hypotheses ||
                                        solution.refined >= max_refinements)
                                        return false;
                                    ++solution.tried;
                                    // The scale the match implies, then the pointing.
                                    const double f2 = f * longest / t.longest_rad;
                                    Vec img[3], sky[3];
                                    for (int q = 0; q < 3; ++q) {
                                        img[q] = image_vector(w.stars[ids[order[q]]], circle, f2);
                                        sky[q] = star_vector(index, t.star[q]);
                                    }
                                    Vec r[3];
                                    if (!triangle_rotation(img, sky, r)) continue;
                                    ImageStar centre;
                                    for (int q = 0; q < 3; ++q) {
                                        centre.x += w.stars[ids[q]].x / 3.0;
                                        centre.y += w.stars[ids[q]].y / 3.0;
                                    }
                                    const int hits =
                                        quick_check(w, r, f2, check_mag, centre, ids, checks);
                                    if (hits < 6 || 10 * hits < 3 * (checks - 3)) continue;
                                    // A pointing that failed once is not refined again.
                                    bool known = false;
                                    for (const Failed& k : failed)
                                        known = known || (dot(k.axis, r[2]) > cos_same &&
                                                          std::fabs(std::log(k.f / f2)) < 0.05);
                                    if (known) continue;
                                    ++solution.refined;
                                    if (refine(w, initial_camera(r, f2, circle), solution))
                                        return true;
                                    if (failed.size() < 4096) failed.push_back({r[2], f2});
                                }
                            }
                    }
                }
        }
    }
    return false;
}

} // namespace kalibron::measure
