// The false-alarm sources of a simulated night: aircraft, satellites, clouds, a bright planet or
// the Moon at the edge, scintillating stars, birds and bats, and headlight sweeps. Each adds its
// light (or shadow) to the transient layer of a frame, which then gets the noise of its signal;
// the glare is part of the static sky and the twinkling of the stars is added to the frame.
#include "skysim/renderer.h"

#include <algorithm>
#include <cmath>

namespace skysim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Seconds of light at the start of every blink period, so a blink_s no longer than this would keep
// the strobe lit throughout.
constexpr double kStrobeOn_s = 0.1;

/// Fraction u in [0, 1] of an event's duration at t_s (clamped).
double progress(const NuisanceEvent& e, double t_s) {
    // With start_s 10 and duration_s 4, t_s 11 gives 0.25. Times before the start give 0 and times
    // past the end give 1, so positions never run beyond the end points of a path.
    return std::clamp((t_s - e.start_s) / e.duration_s, 0.0, 1.0);
}

/// Weight of a soft-edged disc of radius r at distance d: 1 inside, 0 outside, a one-pixel ramp.
double disc_weight(double d, double r) {
    // For r = 3 the weight is 1 up to d = 2.5, 0.5 at d = 3 and 0 from d = 3.5, so the ramp
    // reaches half a pixel beyond the radius.
    return std::clamp(r + 0.5 - d, 0.0, 1.0);
}

} // namespace

// Glare ignores the event's start and duration because it goes into the static layer. The body may
// lie outside the picture, in which case the halo still reaches in. At a distance of size_px
// (scaled by sy_) the halo has dropped to 1/e of its level.
void Renderer::add_glare() {
    for (int i = 0; i < sc_.nuisance_count; ++i) {
        const NuisanceEvent& e = sc_.nuisances[i];
        if (e.kind != NuisanceKind::Glare) continue;
        const double gx = to_grab_x(e.x0_px), gy = to_grab_y(e.y0_px);
        const double halo_grab = e.size_px * sy_;
        // The halo falls off exponentially from the body; the body is a star of its magnitude
        // (saturated on the picture when it is inside).
        for (int y = 0; y < gh_; ++y)
            for (int x = 0; x < gw_; ++x) {
                const double d = std::hypot(x - gx, y - gy);
                static_[static_cast<size_t>(y) * gw_ + x] +=
                    static_cast<float>(e.level * std::exp(-d / halo_grab));
            }
        // stamp() needs a box to widen. It starts inverted, meaning empty, and is not used
        // afterwards.
        int x0 = gw_, y0 = gh_, x1 = 0, y1 = 0;
        stamp(static_.data(), gx, gy, flux_of_mag(e.mag), x0, y0, x1, y1);
    }
}

void Renderer::twinkle_stars(Prng& rng, uint8_t* out) const {
    constexpr int kRadius = 32;
    // The cap keeps the window, at most 2 * 31 + 1 = 63 pixels wide, within the 65 entries of wx
    // and wy. A psf_grab_ of 1.5 gives radius 6 and 13 pixels.
    const int radius = std::min(kRadius - 1, static_cast<int>(std::ceil(4.0 * psf_grab_)));
    double wx[2 * kRadius + 1], wy[2 * kRadius + 1];
    for (const TwinklingStar& s : twinkling_) {
        // Scintillation changes the light of the whole star image at once.
        const double delta = s.flux * std::max(-1.0, sc_.twinkle * rng.gaussian());
        const int cx = static_cast<int>(std::lround(s.gx)),
                  cy = static_cast<int>(std::lround(s.gy));
        const int ax = std::max(0, cx - radius), bx = std::min(gw_ - 1, cx + radius);
        const int ay = std::max(0, cy - radius), by = std::min(gh_ - 1, cy + radius);
        // The random number is drawn before this test, so a star off the picture still uses its
        // turn and the sequence for the later stars stays the same.
        if (ax > bx || ay > by) continue;
        // The difference of two erf values is the Gaussian's integral across one pixel. The image
        // is separable, so one row and one column of weights replace an erf pair per pixel.
        const double k = 1.0 / (std::sqrt(2.0) * psf_grab_);
        for (int x = ax; x <= bx; ++x)
            wx[x - ax] = 0.5 * (std::erf((x + 0.5 - s.gx) * k) - std::erf((x - 0.5 - s.gx) * k));
        for (int y = ay; y <= by; ++y)
            wy[y - ay] = 0.5 * (std::erf((y + 0.5 - s.gy) * k) - std::erf((y - 0.5 - s.gy) * k));
        const double f = delta * vignette(s.gx, s.gy);
        for (int y = ay; y <= by; ++y) {
            uint8_t* row = out + static_cast<size_t>(y) * gw_;
            for (int x = ax; x <= bx; ++x) {
                const double v = row[x] + f * wy[y - ay] * wx[x - ax];
                // The change may be negative, hence the clamp at both ends. Rounding happens star
                // by star, so a change under half a grey level leaves the pixel as it was.
                row[x] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
}

// Draws the trail of a point light during the part of the frame in which the event is active, as a
// row of closely spaced star images. The sample gets the light-weighted mean position and the
// magnitude of the summed light.
void Renderer::moving_light(const NuisanceEvent& e, double t0, double dt, NuisanceSample& sample,
                            int& bx0, int& by0, int& bx1, int& by1) {
    const double ta = std::max(t0, e.start_s), tb = std::min(t0 + dt, e.start_s + e.duration_s);
    const double ua = progress(e, ta), ub = progress(e, tb);
    const double length =
        std::hypot((e.x1_px - e.x0_px) * sx_, (e.y1_px - e.y0_px) * sy_) * std::fabs(ub - ua);
    // Steps stay within 0.35 grab pixels so the trail has no gaps: 3 pixels give 9 + 1 = 10
    // images, 0.3 apart. From about 140 pixels on, the limit of 400 widens the spacing.
    const int k_count = std::clamp(static_cast<int>(std::ceil(length / 0.35)) + 1, 2, 400);
    double sum = 0, sx = 0, sy = 0;
    for (int k = 0; k < k_count; ++k) {
        const double t = ta + (k + 0.5) / k_count * (tb - ta);
        const double u = progress(e, t);
        const double x = e.x0_px + u * (e.x1_px - e.x0_px), y = e.y0_px + u * (e.y1_px - e.y0_px);
        double flux = flux_of_mag(e.mag);
        if (e.kind == NuisanceKind::Aircraft && std::fmod(t - e.start_s, e.blink_s) < kStrobeOn_s)
            flux += flux_of_mag(e.strobe_mag);
        // A negative flare_at_s means no flare. Otherwise the brightness follows a Gaussian in
        // time that peaks flare_at_s seconds after the start, with flare_s as its standard
        // deviation.
        if (e.kind == NuisanceKind::Satellite && e.flare_at_s >= 0) {
            const double z = (t - e.start_s - e.flare_at_s) / e.flare_s;
            flux += flux_of_mag(e.flare_mag) * std::exp(-0.5 * z * z);
        }
        // Each image carries an equal share of the exposure; an event active for half the frame
        // leaves half its light.
        const double f = flux * (tb - ta) / dt / k_count;
        stamp(transient_.data(), to_grab_x(x), to_grab_y(y), f, bx0, by0, bx1, by1);
        sum += f, sx += f * x, sy += f * y;
    }
    // The logarithm needs a positive sum. A sum equal to flux_lim_ gives the limiting magnitude,
    // and 100 times as much gives a value 5 magnitudes lower.
    if (sum > 0) {
        sample.x_work = sx / sum;
        sample.y_work = sy / sum;
        sample.level = sc_.limiting_mag - 2.5 * std::log10(sum / flux_lim_);
    }
}

void Renderer::blob(double gx, double gy, double radius_grab, double level, int& x0, int& y0,
                    int& x1, int& y1) {
    const int ax = std::max(0, static_cast<int>(std::floor(gx - radius_grab - 1)));
    const int bx = std::min(gw_ - 1, static_cast<int>(std::ceil(gx + radius_grab + 1)));
    const int ay = std::max(0, static_cast<int>(std::floor(gy - radius_grab - 1)));
    const int by = std::min(gh_ - 1, static_cast<int>(std::ceil(gy + radius_grab + 1)));
    if (ax > bx || ay > by) return;
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x)
            transient_[static_cast<size_t>(y) * gw_ + x] +=
                static_cast<float>(level * disc_weight(std::hypot(x - gx, y - gy), radius_grab));
    // The box's upper bounds are exclusive, hence the + 1. A blob wholly outside has returned
    // above and leaves the box alone.
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx + 1),
    y1 = std::max(y1, by + 1);
}

void Renderer::cloud(const NuisanceEvent& e, double t_s, NuisanceSample& sample, int& bx0, int& by0,
                     int& bx1, int& by1) {
    const double u = progress(e, t_s);
    const double cx = e.x0_px + u * (e.x1_px - e.x0_px), cy = e.y0_px + u * (e.y1_px - e.y0_px);
    // Set before the clipping test, so a cloud outside the picture still reports its centre.
    sample.x_work = cx;
    sample.y_work = cy;
    sample.level = e.glow;
    const double gx = to_grab_x(cx), gy = to_grab_y(cy), r = e.size_px * sy_;
    const int ax = std::max(0, static_cast<int>(std::floor(gx - r)));
    const int bx = std::min(gw_ - 1, static_cast<int>(std::ceil(gx + r)));
    const int ay = std::max(0, static_cast<int>(std::floor(gy - r)));
    const int by = std::min(gh_ - 1, static_cast<int>(std::ceil(gy + r)));
    if (ax > bx || ay > by) return;
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x) {
            // Thick in the inner half, thinning out towards the rim with a cosine.
            const double d = std::hypot(x - gx, y - gy) / r;
            if (d >= 1.0) continue;
            // The cosine joins both ends smoothly: 1 at d = 0.5, 0.5 at d = 0.75 and 0 at the rim.
            const double p = d < 0.5 ? 1.0 : 0.5 * (1.0 + std::cos(kPi * (d - 0.5) / 0.5));
            const size_t i = static_cast<size_t>(y) * gw_ + x;
            // Subtracting the star layer dims the stars behind the cloud; where p and opacity are
            // both 1 their light cancels and only the glow remains.
            transient_[i] += static_cast<float>(p * (e.glow - e.opacity * stars_layer_[i]));
        }
    bx0 = std::min(bx0, ax), by0 = std::min(by0, ay), bx1 = std::max(bx1, bx + 1),
    by1 = std::max(by1, by + 1);
}

void Renderer::headlight(const NuisanceEvent& e, double t0, double dt, NuisanceSample& sample) {
    const double c = std::cos(e.direction_deg * kPi / 180.0);
    const double s = std::sin(e.direction_deg * kPi / 180.0);
    // Extent of the picture along the sweep (working pixels).
    double lo = 1e30, hi = -1e30;
    for (const double x : {0.0, w_ - 1.0})
        for (const double y : {0.0, h_ - 1.0})
            lo = std::min(lo, x * c + y * s), hi = std::max(hi, x * c + y * s);
    constexpr int kSteps = 4;
    const double ta = std::max(t0, e.start_s), tb = std::min(t0 + dt, e.start_s + e.duration_s);
    double fronts[kSteps];
    for (int k = 0; k < kSteps; ++k) {
        const double u = progress(e, ta + (k + 0.5) / kSteps * (tb - ta));
        // The front starts one width before the picture and ends one width past it, so the band
        // enters and leaves without a jump. With lo 0, hi 639 and width 50 it runs from -50 to
        // 689.
        fronts[k] = lo - e.width_px + u * (hi - lo + 2.0 * e.width_px);
    }
    const double weight = e.level * (tb - ta) / dt / kSteps;
    for (int y = 0; y < gh_; ++y)
        for (int x = 0; x < gw_; ++x) {
            const double along = to_work_x(x) * c + to_work_y(y) * s;
            double v = 0;
            // Each front is a triangular ridge, full at its line and zero one width away;
            // averaging four of them smears the sweep over the exposure.
            for (const double front : fronts)
                v += std::max(0.0, 1.0 - std::fabs(along - front) / e.width_px);
            transient_[static_cast<size_t>(y) * gw_ + x] += static_cast<float>(weight * v);
        }
    const double middle = 0.5 * (fronts[0] + fronts[kSteps - 1]);
    // This is the point of the middle front on the line through the origin along the sweep, so it
    // can lie outside the picture.
    sample.x_work = middle * c;
    sample.y_work = middle * s;
    sample.level = e.level * (tb - ta) / dt;
}

// Adds to the transient layer and only ever widens the caller's box, which must cover every
// changed pixel.
void Renderer::render_nuisances(int n, FrameInfo& info, int& bx0, int& by0, int& bx1, int& by1) {
    const double t0 = frame_time_s(n), dt = frame_time_s(1);
    // Once the sample list is full, the remaining events are not drawn either, so nothing appears
    // in the layer without a sample.
    for (int i = 0; i < sc_.nuisance_count && info.nuisance_count < kMaxSamplesPerFrame; ++i) {
        const NuisanceEvent& e = sc_.nuisances[i];
        if (e.kind == NuisanceKind::Glare) continue;
        // Touching intervals do not count as overlap, so the helpers get a stretch with tb after
        // ta.
        if (t0 + dt <= e.start_s || t0 >= e.start_s + e.duration_s) continue;
        NuisanceSample sample;
        sample.event = i;
        switch (e.kind) {
        case NuisanceKind::Aircraft:
        case NuisanceKind::Satellite:
            moving_light(e, t0, dt, sample, bx0, by0, bx1, by1);
            break;
        case NuisanceKind::Bird: {
            const double ta = std::max(t0, e.start_s);
            const double tb = std::min(t0 + dt, e.start_s + e.duration_s);
            constexpr int kSteps = 8;
            double sx = 0, sy = 0;
            for (int k = 0; k < kSteps; ++k) {
                const double u = progress(e, ta + (k + 0.5) / kSteps * (tb - ta));
                const double x = e.x0_px + u * (e.x1_px - e.x0_px);
                const double y = e.y0_px + u * (e.y1_px - e.y0_px);
                // Each of the eight discs has an eighth of the level, so a slow bird keeps its
                // full level and a fast one blurs.
                blob(to_grab_x(x), to_grab_y(y), e.size_px * sy_, e.level * (tb - ta) / dt / kSteps,
                     bx0, by0, bx1, by1);
                sx += x, sy += y;
            }
            sample.x_work = sx / kSteps;
            sample.y_work = sy / kSteps;
            sample.level = e.level * (tb - ta) / dt;
            break;
        }
        case NuisanceKind::Cloud:
            cloud(e, t0 + 0.5 * dt, sample, bx0, by0, bx1, by1);
            break;
        case NuisanceKind::Headlight:
            headlight(e, t0, dt, sample);
            // The sweep touches every pixel of the layer, so the box becomes the whole picture.
            bx0 = 0, by0 = 0, bx1 = gw_, by1 = gh_;
            break;
        case NuisanceKind::Glare:
            break;
        }
        info.nuisances[info.nuisance_count++] = sample;
    }
}

} // namespace skysim
