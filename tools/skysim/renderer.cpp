/*
 * Renders numbered 8-bit frames of a simulated night sky with stars, meteors, flashes, sensor
 * noise and a burnt-in clock, and reduces them to working size. init must succeed first: it fixes
 * the geometry, the camera direction, the flux scale, the static sky and the noise table that
 * later calls read. render then either repeats an earlier frame or calls render_fresh, which adds
 * noise to cached star maps, lays transient light over them and reports what it drew in FrameInfo.
 * Positions exist in working pixels and in grab pixels, the size of the rendered frame, and the
 * internal layers use the latter. snapshot bypasses noise and events and shows the start instant
 * alone.
 */
#include "skysim/renderer.h"

#include "skysim/prng.h"
#include "skysim/time_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace skysim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// About a million Gaussian values, 1048576, shared by all frames; each row of a frame reads a run
// of them from a random start.
constexpr size_t kNoiseTableSize = size_t{1} << 20;
// In grab pixels: the star layer is reused between frames as long as the estimated drift stays
// below this.
constexpr double kStarDriftLimitPx = 0.05;

/// Relative brightness of a meteor at the fraction u in [0, 1] of its duration.
double light_curve(LightCurve shape, double u) {
    // Rises from 0.1 to 1 at u = p and falls back to 0.1 at u = 1. With p = 0.25 and u = 0.5 it
    // gives 0.1 + 0.9 * 0.5 / 0.75 = 0.7.
    auto triangle = [u](double p) { return 0.1 + 0.9 * (u < p ? u / p : (1.0 - u) / (1.0 - p)); };
    switch (shape) {
    case LightCurve::Flat:
        return 1.0;
    case LightCurve::Triangle:
        return triangle(0.5);
    case LightCurve::Early:
        return triangle(0.25);
    case LightCurve::Late:
        return triangle(0.75);
    case LightCurve::Flare:
        // A dim triangle that peaks at 0.3, broken by a burst of full brightness over a tenth of
        // the duration.
        return u >= 0.6 && u < 0.7 ? 1.0 : 0.3 * triangle(0.5);
    }
    return 1.0;
}

/// Pixel-integrated Gaussian weights for taps [c0, c0 + n) around `centre`.
void gaussian_taps(double centre, double sigma, int c0, int n, double* w) {
    // Each weight is the Gaussian's integral across one pixel, half the difference of erf at its
    // two edges, and neighbouring taps share an edge. For sigma 1 and a centre in the middle of a
    // pixel, that pixel gets about 0.383. The weights of a wide enough range add up to 1, so the
    // flux is kept at any subpixel position.
    const double k = 1.0 / (std::sqrt(2.0) * sigma);
    double prev = std::erf((c0 - 0.5 - centre) * k);
    for (int i = 0; i < n; ++i) {
        const double next = std::erf((c0 + i + 0.5 - centre) * k);
        w[i] = 0.5 * (next - prev);
        prev = next;
    }
}

/// Mean of a frame over the rectangle [x0, x1) x [y0, y1) (pixel edges at integers), each pixel
/// weighted by the part of it inside; the rectangle is cut to the frame.
template <typename Pixel>
double area_mean(const Pixel* frame, int width, int height, double x0, double x1, double y0,
                 double y1) {
    // Only the upper edges are cut here, so callers must pass x0 and y0 of at least 0. For x from
    // 0.5 to 2 the pixels 0 and 1 weigh 0.5 and 1, and values 10 and 20 average to 25 / 1.5, about
    // 16.7.
    x1 = std::min(x1, static_cast<double>(width));
    y1 = std::min(y1, static_cast<double>(height));
    double sum = 0, area = 0;
    for (int y = static_cast<int>(std::floor(y0)); y < y1; ++y) {
        const double wy = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        if (wy <= 0) continue;
        const Pixel* row = frame + static_cast<size_t>(y) * width;
        for (int x = static_cast<int>(std::floor(x0)); x < x1; ++x) {
            const double wx = std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x));
            if (wx <= 0) continue;
            sum += wx * wy * row[x];
            area += wx * wy;
        }
    }
    // An empty rectangle has no area and yields 0 instead of a division by zero.
    return area > 0 ? sum / area : 0.0;
}

// Gives each frame its own generator seed from the scenario seed and the frame number, so a
// frame's noise does not depend on which frames were rendered before. The + 1 keeps frame 0 from
// cancelling the multiplier.
uint64_t frame_seed(uint64_t seed, int n) {
    uint64_t s = seed ^ (0xD1B54A32D192ED03ull * static_cast<uint64_t>(n + 1));
    return splitmix64(s);
}

} // namespace

bool Renderer::init(const Scenario& sc, const std::vector<CatalogStar>& catalog, char* error,
                    size_t error_size) {
    // Stored before anything else because helpers called further down, such as vignette and
    // flux_of_mag, read sc_.
    sc_ = sc;
    w_ = working_width(sc.standard);
    h_ = working_height(sc.standard);
    scale_ = effective_grab_scale(sc);
    if (sc.frame_width > 0) {
        // The grab pixel g shows the frame around (g + 0.5) * frame / grab - 0.5, and the working
        // pixel (x, y) the grab columns 2x, 2x+1 of rows 2y, 2y+2.
        gw_ = sc.frame_width;
        gh_ = sc.frame_height;
        sx_ = static_cast<double>(gw_) / w_;
        sy_ = static_cast<double>(gh_) / h_;
        ox_ = 0.5 * sx_ - 0.5;
        // A working row averages grab rows 2y and 2y+2, so its centre is grab row 2y+1, and (2y +
        // 1.5) * sy_ / 2 - 0.5 leaves this constant. For sy_ = 2 it is 1, the same as the branch
        // below gives for a scale of 2.
        oy_ = 0.75 * sy_ - 0.5;
    } else {
        gw_ = w_ * scale_;
        gh_ = h_ * scale_;
        sx_ = sy_ = scale_;
        ox_ = 0.5 * (scale_ - 1);
        oy_ = scale_ - 1;
    }
    dot_px_ = std::max(1, static_cast<int>(std::lround(sy_)));
    frame_rate(sc.standard, rate_num_, rate_den_);
    frames_ = frame_count(sc);
    if (sc.frame_width > 0 && sc.timestamp) {
        std::snprintf(error, error_size,
                      "a burnt-in time stamp needs the grab size: no frame_size");
        return false;
    }
    if (frames_ < 1) {
        std::snprintf(error, error_size, "the scenario is shorter than one frame");
        return false;
    }
    jd0_ = julian_date(sc.year, sc.month, sc.day, sc.hour + sc.minute / 60.0 + sc.second / 3600.0);
    // The camera's pixels are square: a working pixel is sx_ of them wide and sy_ high.
    optics_ = make_optics(w_, h_, sc.fov_deg, sc.rotation_deg, sc.k1, sy_ / sx_);
    // A centre given in equatorial coordinates is turned into altitude and azimuth for the start
    // instant. The camera direction is held in that form from here on, so with a fixed camera the
    // sky moves through the picture. Longitude counts 15 degrees to the hour, positive to the
    // east.
    if (sc.centre_is_radec) {
        const double lst = gmst_hours(jd0_) + sc.longitude_deg / 15.0;
        const Vec3 hv = apply(equatorial_to_horizontal(lst, sc.latitude_deg),
                              equatorial_vector(sc.centre_a, sc.centre_b));
        horizontal_angles(hv, alt0_deg_, az0_deg_);
    } else {
        alt0_deg_ = sc.centre_a;
        az0_deg_ = sc.centre_b;
    }
    h2c_ = horizontal_to_camera(alt0_deg_, az0_deg_);
    // The scenario gives sigma in working pixels. One value in grab pixels serves both directions
    // because the camera's pixels are square.
    psf_grab_ = sc.psf_sigma_px * sy_;

    const size_t npix = static_cast<size_t>(gw_) * gh_;
    static_.assign(npix, 0.0f);
    hot_.assign(npix, 0.0f);
    stars_layer_.assign(npix, 0.0f);
    mean_.assign(npix, 0.0f);
    sigma_.assign(npix, 0.0f);
    transient_.assign(npix, 0.0f);
    row_offsets_.assign(static_cast<size_t>(gh_), 0);
    for (int y = 0; y < gh_; ++y) {
        for (int x = 0; x < gw_; ++x) {
            // Each gradient is the full change from one edge to the other: a background of 40 with
            // gradient_x = 10 runs from 35 at the left to 45 at the right, before vignetting.
            const double level = sc.background + sc.gradient_x * (x / (gw_ - 1.0) - 0.5) +
                                 sc.gradient_y * (y / (gh_ - 1.0) - 0.5);
            static_[static_cast<size_t>(y) * gw_ + x] =
                static_cast<float>(std::max(0.0, level) * vignette(x, y));
        }
    }
    add_glare();
    const double bg = std::max(0.0, sc.background);
    // Independent noise sources add as squares: read noise 3, shot gain 0.4 and background 40
    // without scintillation give sqrt(9 + 16) = 5. The floor of 0.5 keeps flux_lim_ above zero,
    // which the magnitude formulas divide by.
    sky_sigma_ = std::sqrt(sc.read_noise * sc.read_noise + sc.shot_gain * bg +
                           sc.scintillation * sc.scintillation * bg * bg);
    if (sky_sigma_ < 0.5) sky_sigma_ = 0.5;
    // A star at the limiting magnitude peaks at the noise level of the sky.
    flux_lim_ = sky_sigma_ * 2.0 * kPi * psf_grab_ * psf_grab_;

    hot_list_.clear();
    // The hot pixels and the noise table draw from this one generator in turn, so changing the
    // number of hot pixels also changes the noise of every frame.
    Prng setup(sc.seed ^ 0x5EED5EED5EED5EEDull);
    for (int i = 0; i < sc.hot_pixels; ++i) {
        const uint32_t x = setup.below(static_cast<uint32_t>(gw_));
        const uint32_t y = setup.below(static_cast<uint32_t>(gh_));
        // Assigned, not added, so a pixel drawn twice stays at the same level, though hot_list_
        // then holds it twice.
        hot_[static_cast<size_t>(y) * gw_ + x] = static_cast<float>(sc.hot_pixel_level);
        hot_list_.emplace_back(static_cast<int>(x), static_cast<int>(y));
    }
    // One frame width longer than the range of the row offsets, so a row that starts at the last
    // offset still reads inside the table.
    noise_table_.resize(kNoiseTableSize + static_cast<size_t>(gw_));
    for (float& v : noise_table_) v = static_cast<float>(setup.gaussian());

    stars_.clear();
    for (const CatalogStar& c : catalog) {
        // Stars up to one magnitude below the limit are kept; at that edge they peak at about 0.4
        // of the sky noise. flux_of_mag needs flux_lim_, which is why the list is built after it.
        if (c.mag > sc.limiting_mag + 1.0) continue;
        FieldStar f;
        f.star = c;
        f.e = equatorial_vector(c.ra_hours, c.dec_deg);
        f.flux = flux_of_mag(c.mag);
        stars_.push_back(f);
    }

    // Interval of star renderings: the fastest drift of nine points of the picture, with a
    // margin for the points in between.
    star_interval_ = frames_ + 1;
    // Under other tracking the interval stays longer than the sequence and render_fresh uses the
    // maps of frame 0 throughout.
    if (sc.tracking == Tracking::Fixed) {
        const double probe_s = 10.0;
        double fastest_px_per_s = 0;
        const double px[9][2] = {{0, 0},        {0.5 * w_, 0},        {w_ - 1.0, 0},
                                 {0, 0.5 * h_}, {0.5 * w_, 0.5 * h_}, {w_ - 1.0, 0.5 * h_},
                                 {0, h_ - 1.0}, {0.5 * w_, h_ - 1.0}, {w_ - 1.0, h_ - 1.0}};
        for (const auto& p : px) {
            double ra = 0, dec = 0, x = 0, y = 0;
            // Finds which sky point sits on the probe pixel at the start, then where that point
            // has moved after probe_s; points that no longer project are left out.
            pixel_to_sky(0.0, p[0], p[1], ra, dec);
            if (!sky_to_pixel(probe_s, ra, dec, x, y)) continue;
            fastest_px_per_s = std::max(fastest_px_per_s, std::hypot(x - p[0], y - p[1]) / probe_s);
        }
        // Turns working pixels per second into grab pixels per frame, using the larger of the two
        // scales. At 0.08 px/s, a scale of 2 and 25 frames/s this is 0.0064, and 0.8 * 0.05 /
        // 0.0064 = 6.25 allows 6 frames per rendering.
        const double per_frame = fastest_px_per_s * std::max(sx_, sy_) * rate_den_ / rate_num_;
        if (per_frame > 0)
            star_interval_ = std::max(1, static_cast<int>(0.8 * kStarDriftLimitPx / per_frame));
    }
    // No frame has number -1, so the first render_fresh builds the star maps and the first frozen
    // frame cannot hit an old cache after a new init.
    stars_frame_ = -1;
    frozen_cache_index_ = -1;
    frozen_cache_.assign(npix, 0);
    return true;
}

double Renderer::flux_of_mag(double mag) const {
    // Five magnitudes are a factor of 100, and a star at limiting_mag has exactly flux_lim_.
    // render_fresh inverts this formula to report a meteor's magnitude.
    return flux_lim_ * std::pow(10.0, -0.4 * (mag - sc_.limiting_mag));
}

double Renderer::frame_time_s(int n) const {
    // Computed from n each time instead of adding up frame lengths, so rounding errors do not grow
    // along the sequence. At a rate of 30000/1001, frame 30 starts at 1.001 s.
    return static_cast<double>(n) * rate_den_ / rate_num_;
}

Mat3 Renderer::sky_to_camera(double t_s) const {
    // A guided camera follows the sky, so every instant gets the orientation of the start.
    if (sc_.tracking == Tracking::Guided) t_s = 0;
    const double jd = jd0_ + t_s / 86400.0;
    const double lst = gmst_hours(jd) + sc_.longitude_deg / 15.0;
    return multiply(h2c_, equatorial_to_horizontal(lst, sc_.latitude_deg));
}

bool Renderer::sky_to_pixel(double t_s, double ra_hours, double dec_deg, double& x,
                            double& y) const {
    return camera_to_pixel(optics_, apply(sky_to_camera(t_s), equatorial_vector(ra_hours, dec_deg)),
                           x, y);
}

void Renderer::pixel_to_sky(double t_s, double x, double y, double& ra_hours,
                            double& dec_deg) const {
    const Vec3 c = pixel_to_camera(optics_, x, y);
    // For a rotation the transposed matrix is the inverse, so this runs sky_to_pixel backwards.
    // Both calls need the same t_s to return to the same point.
    vector_to_equatorial(apply_transposed(sky_to_camera(t_s), c), ra_hours, dec_deg);
}

double Renderer::vignette(double gx, double gy) const {
    if (sc_.vignetting <= 0) return 1.0;
    const double cx = 0.5 * (gw_ - 1), cy = 0.5 * (gh_ - 1);
    // Squared distance from the centre, scaled to 1 in the corners. With vignetting = 0.3 a corner
    // keeps 0.7 of its light, and the middle of the side edge of a 4:3 picture, at r2 = 0.64,
    // about 0.81.
    const double r2 = ((gx - cx) * (gx - cx) + (gy - cy) * (gy - cy)) / (cx * cx + cy * cy);
    return std::max(0.0, 1.0 - sc_.vignetting * r2);
}

double Renderer::line_mean(int wx, int wy) const {
    // The meteor's light at working size, reduced as the detection program reduces a frame;
    // neighbours outside the picture count as no signal.
    auto at = [this](int x, int y) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0.0;
        return working_value(transient_.data(), x, y);
    };
    // Horizontal, vertical and both diagonals; the opposite directions would cover the same three
    // pixels. The result is the best mean of three pixels in line through (wx, wy).
    static constexpr int kLines[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    double best = 0;
    for (const auto& d : kLines)
        best = std::max(best,
                        (at(wx - d[0], wy - d[1]) + at(wx, wy) + at(wx + d[0], wy + d[1])) / 3.0);
    return best;
}

void Renderer::stamp(float* buf, double gx, double gy, double flux, int& x0, int& y0, int& x1,
                     int& y1) const {
    // Bounds the arrays on the stack: a radius of at most 31 needs 63 taps. Below that cap the
    // spot reaches 4 sigma, so a sigma of 1.5 gives a radius of 6 and 13 taps.
    constexpr int kMaxTaps = 64;
    const int radius = std::min(kMaxTaps / 2 - 1, static_cast<int>(std::ceil(4.0 * psf_grab_)));
    // Light far outside the picture (or a position that is not a number) draws nothing.
    if (!(gx > -radius - 1.0 && gx < gw_ + radius + 1.0 && gy > -radius - 1.0 &&
          gy < gh_ + radius + 1.0))
        return;
    const int cx = static_cast<int>(std::lround(gx)), cy = static_cast<int>(std::lround(gy));
    // The spot is cut at the picture's edges. Light beyond them is lost, not moved onto the pixels
    // inside.
    const int ax = std::max(0, cx - radius), bx = std::min(gw_ - 1, cx + radius);
    const int ay = std::max(0, cy - radius), by = std::min(gh_ - 1, cy + radius);
    if (ax > bx || ay > by) return;
    double wx[kMaxTaps], wy[kMaxTaps];
    // A round Gaussian is the product of a column and a row profile, so two short lists of weights
    // replace an integral for each pixel.
    gaussian_taps(gx, psf_grab_, ax, bx - ax + 1, wx);
    gaussian_taps(gy, psf_grab_, ay, by - ay + 1, wy);
    // One factor, taken at the centre, dims the whole spot.
    const double f = flux * vignette(gx, gy);
    for (int y = ay; y <= by; ++y) {
        float* row = buf + static_cast<size_t>(y) * gw_;
        const double fy = f * wy[y - ay];
        for (int x = ax; x <= bx; ++x) row[x] += static_cast<float>(fy * wx[x - ax]);
    }
    // Only ever widens the caller's box, whose x1 and y1 are exclusive. Callers start with an
    // empty box (gw_, gh_, 0, 0), and a spot that draws nothing leaves it as it was.
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx + 1),
    y1 = std::max(y1, by + 1);
}

void Renderer::render_stars(double t_s, float* layer) const {
    std::fill(layer, layer + static_cast<size_t>(gw_) * gh_, 0.0f);
    const Mat3 p = sky_to_camera(t_s);
    // In working pixels: stars just outside the picture are still drawn because their wings reach
    // into it.
    const double margin = 4.0 * sc_.psf_sigma_px + 1.0;
    // stamp needs a box to widen; the star layer is always used whole, so this one is not read
    // afterwards.
    int x0 = gw_, y0 = gh_, x1 = 0, y1 = 0;
    for (const FieldStar& s : stars_) {
        double x = 0, y = 0;
        if (!camera_to_pixel(optics_, apply(p, s.e), x, y)) continue;
        if (x < -margin || y < -margin || x > w_ - 1 + margin || y > h_ - 1 + margin) continue;
        stamp(layer, to_grab_x(x), to_grab_y(y), s.flux, x0, y0, x1, y1);
    }
}

double Renderer::star_light_factor(double t_s) const {
    double f = 1;
    for (int i = 0; i < sc_.dim_count; ++i) {
        const DimEvent& d = sc_.dims[i];
        // Time since the start of the stretch and time left to its end; the smaller one drives the
        // ramp, so the light fades in and out alike.
        const double into = t_s - d.start_s, left = d.start_s + d.duration_s - t_s;
        if (into < 0 || left <= 0) continue;
        double depth = 1; // how far the stretch has dimmed the light: 0 none, 1 all of factor
        if (d.ramp_s > 0) depth = std::min(1.0, std::min(into, left) / d.ramp_s);
        // One second into a ramp of 2 s with factor 0.2, depth is 0.5 and the light falls to 1 -
        // 0.5 * 0.8 = 0.6. Overlapping stretches multiply.
        f *= 1 - depth * (1 - d.factor);
    }
    return f;
}

void Renderer::update_star_maps(double t_s, double light_factor) {
    render_stars(t_s, stars_layer_.data());
    // The dimming applies to starlight only, here and in the twinkling list; the static sky keeps
    // its level.
    if (light_factor != 1) {
        const float f = static_cast<float>(light_factor);
        for (float& v : stars_layer_) v *= f;
    }
    twinkling_.clear();
    if (sc_.twinkle > 0) {
        // The stars an observer sees twinkle: those clearly above the sky noise.
        const Mat3 p = sky_to_camera(t_s);
        for (const FieldStar& s : stars_) {
            double x = 0, y = 0;
            // At this edge a star peaks at about four times the sky noise, 10^0.6.
            if (s.star.mag > sc_.limiting_mag - 1.5) continue;
            if (!camera_to_pixel(optics_, apply(p, s.e), x, y)) continue;
            if (x < -3 || y < -3 || x > w_ + 2 || y > h_ + 2) continue;
            twinkling_.push_back({to_grab_x(x), to_grab_y(y), s.flux * light_factor});
        }
    }
    const float read2 = static_cast<float>(sc_.read_noise * sc_.read_noise);
    const float gain = static_cast<float>(sc_.shot_gain);
    const float sc2 = static_cast<float>(sc_.scintillation * sc_.scintillation);
    const size_t npix = mean_.size();
    for (size_t i = 0; i < npix; ++i) {
        // Light from sky and stars carries shot noise and scintillation. The hot pixel level goes
        // into the mean only, so it adds no noise of its own.
        const float light = static_[i] + stars_layer_[i];
        mean_[i] = light + hot_[i];
        sigma_[i] = std::sqrt(read2 + gain * light + sc2 * light * light);
    }
}

bool Renderer::frozen_frame(int n, int& source) const {
    const double t = frame_time_s(n);
    for (int i = 0; i < sc_.frozen_count; ++i) {
        const FrozenEvent& f = sc_.frozen[i];
        // The start belongs to the stretch and the end does not. Where stretches overlap, the
        // first in the list decides.
        if (t >= f.start_s && t < f.start_s + f.duration_s) {
            // The first frame of the stretch and the frame before it, which is repeated.
            int first = static_cast<int>(std::ceil(f.start_s * rate_num_ / rate_den_ - 1e-9));
            while (first > 0 && frame_time_s(first - 1) >= f.start_s) --first;
            while (frame_time_s(first) < f.start_s) ++first;
            // A stretch from 2 s at 25 frames/s begins at frame 50 and repeats frame 49. One that
            // begins at frame 0 has nothing before it, so frame 0 is rendered normally, reported
            // by the false return, and repeated by the others.
            source = std::max(0, first - 1);
            return source != n;
        }
    }
    return false;
}

void Renderer::meteor_position(const MeteorEvent& m, double t_s, double u, double& gx, double& gy,
                               bool& ok) const {
    ok = true;
    double x = 0, y = 0;
    // The start point alone decides how both ends are read. Pixel paths are straight lines in
    // working pixels and stay fixed to the picture whatever the sky does.
    if (m.from.is_pixel) {
        x = m.from.a + u * (m.to.a - m.from.a);
        y = m.from.b + u * (m.to.b - m.from.b);
    } else {
        const Vec3 a = equatorial_vector(m.from.a, m.from.b);
        const Vec3 b = equatorial_vector(m.to.a, m.to.b);
        const double dot =
            std::clamp(a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2], -1.0, 1.0);
        const double omega = std::acos(dot);
        Vec3 e = a;
        // Interpolates along the great circle at constant angular speed. For two equal directions
        // sin(omega) would be zero, so the start direction is kept.
        if (omega > 1e-12) {
            const double ka = std::sin((1 - u) * omega) / std::sin(omega);
            const double kb = std::sin(u * omega) / std::sin(omega);
            for (int i = 0; i < 3; ++i) e.v[i] = ka * a.v[i] + kb * b.v[i];
        }
        // Uses the orientation at t_s, so the sky's own motion during the flight is included.
        // Callers must test ok before they use gx and gy.
        ok = camera_to_pixel(optics_, apply(sky_to_camera(t_s), e), x, y);
    }
    gx = to_grab_x(x);
    gy = to_grab_y(y);
}

void Renderer::render(int n, uint8_t* out, FrameInfo& info) {
    info = FrameInfo{};
    int source = 0;
    if (frozen_frame(n, source)) {
        // Consecutive frames of one stretch share a source, so it is rendered at most once. The
        // copy includes the time stamp, so the clock stands still as well.
        if (frozen_cache_index_ != source) {
            FrameInfo ignored;
            render_fresh(source, frozen_cache_.data(), ignored);
            frozen_cache_index_ = source;
        }
        std::memcpy(out, frozen_cache_.data(), frozen_cache_.size());
        // The samples of the source frame are dropped: a repeated frame reports only that it is
        // frozen, with no meteors or flashes.
        info.frozen = true;
        return;
    }
    render_fresh(n, out, info);
    int next_source = 0;
    // Keeps this frame if the next one repeats it, which saves rendering it again.
    if (n + 1 < frames_ && frozen_frame(n + 1, next_source) && next_source == n) {
        std::memcpy(frozen_cache_.data(), out, frozen_cache_.size());
        frozen_cache_index_ = n;
    }
}

void Renderer::render_fresh(int n, uint8_t* out, FrameInfo& info) {
    const double t0 = frame_time_s(n);
    const double dt = frame_time_s(1);
    // Rounds down to a multiple of the interval: frame 17 with an interval of 5 uses the maps of
    // frame 15. The choice depends on n alone, so frames may be rendered in any order.
    const int star_frame = sc_.tracking == Tracking::Fixed ? n - n % star_interval_ : 0;
    const double light_factor = star_light_factor(t0);
    // While a dimming ramp runs the factor changes from frame to frame, and the maps are rebuilt
    // each time.
    if (star_frame != stars_frame_ || light_factor != stars_factor_) {
        update_star_maps(frame_time_s(star_frame), light_factor);
        stars_frame_ = star_frame;
        stars_factor_ = light_factor;
    }
    Prng rng(frame_seed(sc_.seed, n));
    const uint32_t span = static_cast<uint32_t>(kNoiseTableSize);
    // All offsets are drawn before the generator serves twinkling and sparkles. Changing the order
    // of the draws changes the frames a given seed produces.
    for (int y = 0; y < gh_; ++y) row_offsets_[static_cast<size_t>(y)] = rng.below(span);

    // Fast pass: static sky, stars and hot pixels with their noise.
    for (int y = 0; y < gh_; ++y) {
        const size_t base = static_cast<size_t>(y) * gw_;
        // Byte stores may alias anything: tell the compiler they do not, so the row vectorises.
        const float* __restrict m = mean_.data() + base;
        const float* __restrict s = sigma_.data() + base;
        const float* __restrict g = noise_table_.data() + row_offsets_[static_cast<size_t>(y)];
        uint8_t* __restrict o = out + base;
        for (int x = 0; x < gw_; ++x) {
            float v = m[x] + s[x] * g[x];
            // Limited before the cast, since converting a float outside the range of uint8_t is
            // undefined. Adding 0.5 rounds, and 255.5 still truncates to 255.
            v = std::min(255.0f, std::max(0.0f, v));
            o[x] = static_cast<uint8_t>(v + 0.5f);
        }
    }

    if (sc_.twinkle > 0) twinkle_stars(rng, out);

    // Transient light: meteors, flashes and the false-alarm sources, with the noise of their
    // own signal.
    int bx0 = gw_, by0 = gh_, bx1 = 0, by1 = 0;
    render_nuisances(n, info, bx0, by0, bx1, by1);
    for (int i = 0; i < sc_.meteor_count && info.meteor_count < kMaxSamplesPerFrame; ++i) {
        const MeteorEvent& m = sc_.meteors[i];
        // The part of the frame's exposure during which the meteor shines; without an overlap the
        // event is skipped.
        const double ta = std::max(t0, m.start_s), tb = std::min(t0 + dt, m.start_s + m.duration_s);
        if (tb <= ta) continue;
        double gxa = 0, gya = 0, gxb = 0, gyb = 0;
        bool oka = false, okb = false;
        meteor_position(m, ta, (ta - m.start_s) / m.duration_s, gxa, gya, oka);
        meteor_position(m, tb, (tb - m.start_s) / m.duration_s, gxb, gyb, okb);
        if (!oka || !okb) continue;
        // Enough steps to keep the spots within 0.35 grab pixels of each other, so the trail has
        // no gaps: 10 pixels give 29 + 1 = 30 steps. The cap of 400 lets very long trails take
        // wider steps.
        const int k_count = std::clamp(
            static_cast<int>(std::ceil(std::hypot(gxb - gxa, gyb - gya) / 0.35)) + 1, 2, 400);
        double sum = 0, sx = 0, sy = 0, st = 0;
        int mx0 = gw_, my0 = gh_, mx1 = 0, my1 = 0;
        const double peak_flux = flux_of_mag(m.peak_mag);
        for (int k = 0; k < k_count; ++k) {
            // Samples the middle of each step, so no spot falls on the boundary shared with the
            // next frame.
            const double t = ta + (k + 0.5) / k_count * (tb - ta);
            const double u = (t - m.start_s) / m.duration_s;
            double gx = 0, gy = 0;
            bool ok = false;
            meteor_position(m, t, u, gx, gy, ok);
            if (!ok) continue;
            // peak_flux is the light of a whole frame at full brightness. Each step gets its share
            // of the exposed time, so a meteor that shines for half the frame leaves half the
            // light.
            const double f = peak_flux * light_curve(m.shape, u) * (tb - ta) / dt / k_count;
            stamp(transient_.data(), gx, gy, f, mx0, my0, mx1, my1);
            // The truth describes the light that falls inside the picture.
            if (gx >= -0.5 && gx <= gw_ - 0.5 && gy >= -0.5 && gy <= gh_ - 0.5)
                sum += f, sx += f * gx, sy += f * gy, st += f * t;
        }
        // The trail may still have spilled light over the edge. Its box is merged so that the pass
        // below draws and clears that light, but no sample is reported.
        if (sum <= 0) {
            bx0 = std::min(bx0, mx0), by0 = std::min(by0, my0), bx1 = std::max(bx1, mx1),
            by1 = std::max(by1, my1);
            continue;
        }
        MeteorSample& smp = info.meteors[info.meteor_count];
        smp.meteor = i;
        smp.x_grab = sx / sum;
        smp.y_grab = sy / sum;
        smp.x_work = to_work_x(smp.x_grab);
        smp.y_work = to_work_y(smp.y_grab);
        // Uses the light-weighted mean time together with the mean position, so that both describe
        // the same instant.
        pixel_to_sky(st / sum, smp.x_work, smp.y_work, smp.ra_hours, smp.dec_deg);
        // Counts only this frame's light inside the picture, so half the light reads about 0.75
        // magnitudes fainter.
        smp.mag = sc_.limiting_mag - 2.5 * std::log10(sum / flux_lim_);
        double peak = 0, line = 0;
        // transient_ is cleared only at the end of the frame, so light of earlier meteors that
        // overlap this box counts in both peak and line.
        if (sc_.frame_width > 0) {
            peak = grab_peak(mx0, my0, mx1, my1);
        } else {
            for (int y = my0; y < my1; ++y)
                for (int x = mx0; x < mx1; ++x)
                    peak = std::max(
                        peak, static_cast<double>(transient_[static_cast<size_t>(y) * gw_ + x]));
        }
        const int wx0 = std::max(0, static_cast<int>(std::floor(to_work_x(mx0))));
        const int wx1 = std::min(w_ - 1, static_cast<int>(std::ceil(to_work_x(mx1 - 1))));
        // Starts one row higher because working row y also takes in grab row 2y + 2, so light
        // there reaches the row above its own.
        const int wy0 = std::max(0, static_cast<int>(std::floor(to_work_y(my0))) - 1);
        const int wy1 = std::min(h_ - 1, static_cast<int>(std::ceil(to_work_y(my1 - 1))));
        for (int y = wy0; y <= wy1; ++y)
            for (int x = wx0; x <= wx1; ++x) line = std::max(line, line_mean(x, y));
        smp.peak_grey = peak;
        smp.line_grey = line;
        ++info.meteor_count;
        bx0 = std::min(bx0, mx0), by0 = std::min(by0, my0), bx1 = std::max(bx1, mx1),
        by1 = std::max(by1, my1);
    }
    for (int i = 0; i < sc_.flash_count; ++i) {
        const FlashEvent& f = sc_.flashes[i];
        if (t0 + dt <= f.start_s || t0 >= f.start_s + f.duration_s) continue;
        // The exposure sees the flash for part of the frame time only.
        const double cover =
            (std::min(t0 + dt, f.start_s + f.duration_s) - std::max(t0, f.start_s)) / dt;
        const double level = f.level * cover;
        int x0 = 0, y0 = 0, x1 = gw_, y1 = gh_;
        // A partial flash gives its rectangle in working pixels; it is scaled outward to whole
        // grab pixels and cut to the frame.
        if (f.partial) {
            x0 = std::clamp(static_cast<int>(std::floor(f.x0_px * sx_)), 0, gw_);
            y0 = std::clamp(static_cast<int>(std::floor(f.y0_px * sy_)), 0, gh_);
            x1 = std::clamp(static_cast<int>(std::ceil(f.x1_px * sx_)), 0, gw_);
            y1 = std::clamp(static_cast<int>(std::ceil(f.y1_px * sy_)), 0, gh_);
        }
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                transient_[static_cast<size_t>(y) * gw_ + x] +=
                    static_cast<float>(level * vignette(x, y));
        bx0 = std::min(bx0, x0), by0 = std::min(by0, y0), bx1 = std::max(bx1, x1),
        by1 = std::max(by1, y1);
        info.flash_levels[info.flash_count] = level;
        info.flashes[info.flash_count++] = i;
    }
    // Redraws the pixels that received transient light. The box must enclose every write to
    // transient_, because only pixels inside it are reset and any others would shine on in the
    // next frame.
    if (bx1 > bx0 && by1 > by0) {
        const double read2 = sc_.read_noise * sc_.read_noise;
        const double sc2 = sc_.scintillation * sc_.scintillation;
        for (int y = by0; y < by1; ++y) {
            const size_t base = static_cast<size_t>(y) * gw_;
            // The same noise values as in the fast pass, so a faint trail brightens the existing
            // grain without a visible seam at its edge.
            const float* g = noise_table_.data() + row_offsets_[static_cast<size_t>(y)];
            for (int x = bx0; x < bx1; ++x) {
                const size_t i = base + x;
                const double extra = transient_[i];
                if (extra == 0) continue;
                const double light =
                    std::max(0.0, static_cast<double>(static_[i] + stars_layer_[i]) + extra);
                // The noise is worked out again from the combined light, since it does not grow in
                // proportion to the signal.
                const double sigma = std::sqrt(read2 + sc_.shot_gain * light + sc2 * light * light);
                const double v = std::clamp(light + hot_[i] + sigma * g[x], 0.0, 255.0);
                out[i] = static_cast<uint8_t>(v + 0.5);
                transient_[i] = 0.0f;
            }
        }
    }

    // Intensifier sparkles: single-frame dots on top of everything.
    if (sc_.sparkles_per_frame > 0) {
        // The fraction becomes a probability: 2.3 gives two sparkles and a third one in 30 % of
        // the frames.
        const double whole = std::floor(sc_.sparkles_per_frame);
        int count = static_cast<int>(whole);
        if (rng.uniform() < sc_.sparkles_per_frame - whole) ++count;
        for (int k = 0; k < count; ++k) {
            // The range stops early enough for a dot of dot_px_ pixels to fit inside the frame.
            const uint32_t x = rng.below(static_cast<uint32_t>(gw_ - dot_px_ + 1));
            const uint32_t y = rng.below(static_cast<uint32_t>(gh_ - dot_px_ + 1));
            const int add = 40 + static_cast<int>(rng.below(120));
            for (int dy = 0; dy < dot_px_; ++dy)
                for (int dx = 0; dx < dot_px_; ++dx) {
                    uint8_t& p = out[static_cast<size_t>(y + dy) * gw_ + x + dx];
                    p = static_cast<uint8_t>(std::min(255, p + add));
                }
        }
    }

    if (sc_.timestamp) {
        int digits[14];
        const double sod = sc_.hour * 3600.0 + sc_.minute * 60.0 + sc_.second + t0;
        // A frame after midnight belongs to the next day.
        int year = sc_.year, month = sc_.month, day = sc_.day;
        double seconds = sod;
        if (seconds >= 86400.0) {
            // Counts from noon, where the Julian date is a whole number, so adding whole days
            // stays exact.
            const double jd = julian_date(year, month, day, 12.0) + std::floor(seconds / 86400.0);
            seconds = std::fmod(seconds, 86400.0);
            // Calendar date of a Julian day number (Meeus, chapter 7).
            const long z = static_cast<long>(jd + 0.5);
            // Traced for z = 2451545: alpha is 15, a 2451558, b 2453082, c 6715, d 2452653 and e
            // 14, which gives day 1, month 1, year 2000.
            const long alpha = static_cast<long>((z - 1867216.25) / 36524.25);
            const long a = z + 1 + alpha - alpha / 4;
            const long b = a + 1524;
            const long c = static_cast<long>((b - 122.1) / 365.25);
            const long d = static_cast<long>(365.25 * c);
            const long e = static_cast<long>((b - d) / 30.6001);
            day = static_cast<int>(b - d - static_cast<long>(30.6001 * e));
            month = static_cast<int>(e < 14 ? e - 1 : e - 13);
            year = static_cast<int>(month > 2 ? c - 4716 : c - 4715);
        }
        stamp_digits(year, month, day, seconds, digits);
        // Drawn last, so neither transient light nor sparkles cover the digits.
        draw_stamp(out, gw_, gh_, scale_, sc_.stamp_x, sc_.stamp_y, digits,
                   static_cast<uint8_t>(sc_.stamp_level));
    }
}

double Renderer::grab_peak(int x0, int y0, int x1, int y1) const {
    // The peak is wanted at the grab size of twice the working size, so the box is scaled to it
    // and every grab pixel is averaged over the frame area it covers. An empty box gives 0.
    const int grab_w = 2 * w_, grab_h = 2 * h_;
    const double kx = static_cast<double>(gw_) / grab_w, ky = static_cast<double>(gh_) / grab_h;
    const int ax = std::max(0, static_cast<int>(std::floor(x0 / kx)));
    const int bx = std::min(grab_w, static_cast<int>(std::ceil(x1 / kx)));
    const int ay = std::max(0, static_cast<int>(std::floor(y0 / ky)));
    const int by = std::min(grab_h, static_cast<int>(std::ceil(y1 / ky)));
    double peak = 0;
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x)
            peak = std::max(peak, area_mean(transient_.data(), gw_, gh_, x * kx, (x + 1) * kx,
                                            y * ky, (y + 1) * ky));
    return peak;
}

template <typename Pixel> double Renderer::working_value(const Pixel* frame, int x, int y) const {
    if (gw_ == w_ && gh_ == h_) return frame[static_cast<size_t>(y) * gw_ + x];
    // On the last working row 2y + 2 lies below the picture, so the last grab row stands in: with
    // 288 rows, y = 287 takes rows 574 and 575.
    const int lower = std::min(2 * y + 2, 2 * h_ - 1);
    if (gw_ == 2 * w_ && gh_ == 2 * h_) {
        const Pixel* a = frame + static_cast<size_t>(2 * y) * gw_;
        const Pixel* c = frame + static_cast<size_t>(lower) * gw_;
        return 0.25 * (static_cast<double>(a[2 * x]) + a[2 * x + 1] + c[2 * x] + c[2 * x + 1]);
    }
    // A frame of another size: each grab row is the area mean of its band of frame rows.
    const double band = 0.5 * sy_;
    return 0.5 *
           (area_mean(frame, gw_, gh_, x * sx_, (x + 1) * sx_, 2 * y * band, (2 * y + 1) * band) +
            area_mean(frame, gw_, gh_, x * sx_, (x + 1) * sx_, lower * band, (lower + 1) * band));
}

// The template's body is visible in this source file only, so code elsewhere can link to these two
// pixel types and no others.
template double Renderer::working_value(const float*, int, int) const;
template double Renderer::working_value(const uint8_t*, int, int) const;

void Renderer::reduce(const uint8_t* grab, uint8_t* working) const {
    if (scale_ == 1) {
        std::memcpy(working, grab, static_cast<size_t>(w_) * h_);
        return;
    }
    // Sizes other than exactly double go through working_value and are rounded to the nearest grey
    // level.
    if (gw_ != 2 * w_ || gh_ != 2 * h_) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                working[static_cast<size_t>(y) * w_ + x] =
                    static_cast<uint8_t>(std::lround(working_value(grab, x, y)));
        return;
    }
    for (int y = 0; y < h_; ++y) {
        const int r0 = 2 * y;
        const int r1 = std::min(2 * y + 2, gh_ - 1);
        const uint8_t* a = grab + static_cast<size_t>(r0) * gw_;
        const uint8_t* c = grab + static_cast<size_t>(r1) * gw_;
        // Integer mean of four pixels with the fraction cut off: 10, 10, 10 and 13 add up to 43
        // and give 10.
        for (int x = 0; x < w_; ++x)
            working[static_cast<size_t>(y) * w_ + x] =
                static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + c[2 * x] + c[2 * x + 1]) >> 2);
    }
}

void Renderer::snapshot(bool with_stars, std::vector<float>& working) const {
    // A buffer of its own leaves the cached star layer alone, so a snapshot between two render
    // calls changes nothing.
    std::vector<float> grab(static_cast<size_t>(gw_) * gh_, 0.0f);
    if (with_stars) render_stars(0.0, grab.data());
    // Clipped at grab size before the reduction, as in a rendered frame, so a bright star loses
    // light here too. Noise, hot pixels, dimming and transient light are left out.
    for (size_t i = 0; i < grab.size(); ++i) grab[i] = std::min(255.0f, static_[i] + grab[i]);
    working.assign(static_cast<size_t>(w_) * h_, 0.0f);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            working[static_cast<size_t>(y) * w_ + x] =
                static_cast<float>(working_value(grab.data(), x, y));
}

} // namespace skysim
