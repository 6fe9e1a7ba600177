/*
 * Separates stars from the sky background on 8-bit images and measures them. ring_background
 * supplies the local sky level both to build_star_image, whose result detect_stars takes apart
 * into blobs, and to measure_star, which works on the unsubtracted image. The plate circle limits
 * which pixels count, and plate_circle_from_mask derives one from a mask. The only state kept
 * between calls is the constant table of ring offsets.
 */
#include "kalibron/star_finding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/astro/astro_constants.h"

namespace kalibron {

namespace {

// Pixel offsets of the ring, one point every 10 degrees. floor rounds towards minus infinity, so
// the ring is not symmetric: k = 1 gives (5, 1), while the opposite point k = 19 gives (-6, -2).
struct RingOffsets {
    int dx[36], dy[36];
    RingOffsets() {
        for (int k = 0; k < 36; ++k) {
            const double a = k * 10.0 * astro::pi / 180.0;
            dx[k] = static_cast<int>(std::floor(6.0 * std::cos(a)));
            dy[k] = static_cast<int>(std::floor(6.0 * std::sin(a)));
        }
    }
};

// The table is computed on the first call and reused, since the ring is needed for every pixel of
// a star image.
const RingOffsets& ring() {
    static const RingOffsets offsets;
    return offsets;
}

// Compares squares to save a root per pixel, so r2_px2 must agree with r_px. Pixels exactly on the
// circle are outside.
bool inside(const PlateCircle& c, int x, int y) {
    const float dx = c.x_px - static_cast<float>(x), dy = c.y_px - static_cast<float>(y);
    return dx * dx + dy * dy < c.r2_px2;
}

} // namespace

int ring_background(const std::uint8_t* image, const std::uint8_t* mask, int width, int height,
                    const PlateCircle& circle, int x, int y) {
    const RingOffsets& r = ring();
    int values[36];
    int n = 0;
    int previous_x = 0, previous_y = 0;
    for (int k = 0; k < 36; ++k) {
        const int px = x + r.dx[k], py = y + r.dy[k];
        // Neighbouring ring points can fall on the same pixel after rounding; such a pixel must
        // count once, or it would weigh double in the mean.
        const bool repeat = px == previous_x && py == previous_y;
        previous_x = px;
        previous_y = py;
        if (px < 0 || py < 0 || px >= width || py >= height || repeat) continue;
        if (!inside(circle, px, py)) continue;
        if (mask != nullptr && mask[py * width + px] == 0) continue;
        const int v = image[py * width + px];
        // Insertion sort: larger values move up one place until v fits, so values[0..n-1] is in
        // ascending order after each point.
        int i = n++;
        while (i > 0 && values[i - 1] > v) {
            values[i] = values[i - 1];
            --i;
        }
        values[i] = v;
    }
    if (n == 0) return image[y * width + x];
    // Dropping the lowest and highest quarter keeps a neighbouring star or a dark speck on the
    // ring from shifting the background. With n = 8, lo = 2 and hi = 6, so five values are
    // averaged; with n = 1 the single value is the result.
    const int lo = n / 4, hi = 3 * n / 4;
    int sum = 0;
    for (int i = lo; i <= hi && i < n; ++i) sum += values[i];
    return sum / (std::min(hi, n - 1) - lo + 1);
}

// star must not be the same buffer as image: the ring and the smoothing still read image pixels
// around positions already written.
void build_star_image(const std::uint8_t* image, const std::uint8_t* mask, int width, int height,
                      const PlateCircle& circle, std::uint8_t* star) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t& out = star[y * width + x];
            out = 0;
            if (!inside(circle, x, y) || (mask != nullptr && mask[y * width + x] == 0)) continue;
            const int b = ring_background(image, mask, width, height, circle, x, y);
            const std::uint8_t* p = image + y * width + x;
            int v = *p;
            // The centre weighs 4 and each direct neighbour 1: a pixel of 100 among neighbours of
            // 60 gives (240 + 400) / 8 = 80, and over a background of 50 the output is 30. Pixels
            // on the image edge lack a neighbour and stay unsmoothed.
            if (x > 0 && y > 0 && x < width - 1 && y < height - 1)
                v = (p[-width] + p[width] + p[-1] + p[1] + 4 * p[0]) / 8;
            if (b < v) out = static_cast<std::uint8_t>(v - b);
        }
}

// Scans row by row and flood-fills from each pixel still above 0, clearing the blob as it goes, so
// each blob is met once and the buffer ends up all zero. stars needs room for max_detected_stars
// entries.
int detect_stars(std::uint8_t* star, int width, int height, int noise_level, DetectedStar* stars) {
    const int n = width * height;
    // Subtracting the level makes the weights count only the excess: at level 10 a value of 14
    // becomes 4, and 10 becomes 0.
    for (int i = 0; i < n; ++i)
        star[i] = star[i] > noise_level ? static_cast<std::uint8_t>(star[i] - noise_level) : 0;
    struct Entry {
        int x, y, value;
    };
    std::vector<Entry> stack;
    stack.reserve(1024);
    static const int nx[8] = {-1, 1, -1, 0, 1, -1, 0, 1};
    static const int ny[8] = {0, 0, -1, -1, -1, 1, 1, 1};
    int count = 0; // the list runs in decreasing weight while scanning
    for (int y0 = 0; y0 < height; ++y0)
        for (int x0 = 0; x0 < width; ++x0) {
            if (star[y0 * width + x0] == 0) continue;
            double s = 0, sx = 0, sy = 0;
            int reach2 = 0;
            stack.clear();
            // A pixel is cleared when it is pushed, so that it is never pushed twice.
            stack.push_back({x0, y0, star[y0 * width + x0]});
            star[y0 * width + x0] = 0;
            while (!stack.empty()) {
                const Entry e = stack.back();
                stack.pop_back();
                s += e.value;
                sx += static_cast<double>(e.value) * e.x;
                sy += static_cast<double>(e.value) * e.y;
                const int dx0 = e.x - x0, dy0 = e.y - y0;
                // The distance is taken from the pixel where the scan met the blob, which is the
                // leftmost one of its top row, not from the centroid.
                reach2 = std::max(reach2, dx0 * dx0 + dy0 * dy0);
                for (int k = 0; k < 8; ++k) {
                    const int qx = e.x + nx[k], qy = e.y + ny[k];
                    if (qx < 0 || qy < 0 || qx >= width || qy >= height) continue;
                    std::uint8_t& q = star[qy * width + qx];
                    if (q == 0) continue;
                    stack.push_back({qx, qy, q});
                    q = 0;
                }
            }
            // An extended blob is rejected only after the fill has ended, so that all its pixels
            // are cleared and no remnant is found as a star of its own.
            if (reach2 >= 36 || s <= 0) continue;
            DetectedStar found;
            found.weight = static_cast<float>(s);
            // Rounds to the nearest quarter: values 2 at x = 10 and 1 at x = 11 give 31 / 3 =
            // 10.33, stored as 10.25.
            found.x_px = static_cast<float>(std::floor(4.0 * sx / s + 0.5) / 4.0);
            found.y_px = static_cast<float>(std::floor(4.0 * sy / s + 0.5) / 4.0);
            int at = 0;
            while (at < count && stars[at].weight > found.weight) ++at;
            if (at >= max_detected_stars) continue;
            // When the list is full the shift overwrites the last entry, which is the lightest;
            // otherwise it opens one new place at the end.
            const int last = std::min(count, max_detected_stars - 1);
            for (int i = last; i > at; --i) stars[i] = stars[i - 1];
            stars[at] = found;
            if (count < max_detected_stars) ++count;
        }
    std::reverse(stars, stars + count); // increasing weight: the heaviest is taken first
    return count;
}

// Fills outwards from the given pixel in a private copy of its surroundings, so the image stays
// unchanged. Neither mask nor circle limits the fill itself; the circle only affects the
// background.
void measure_star(const std::uint8_t* image, int width, int height, const PlateCircle& circle,
                  int x, int y, int& pixel_sum, int& pixel_count) {
    pixel_sum = 0;
    pixel_count = 0;
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const int b = ring_background(image, nullptr, width, height, circle, x, y);
    const int p = image[y * width + x];
    if (p < b + 4) return;
    // Near an edge the window is shifted inwards instead of being centred: x = 3 gives wx = 10 and
    // the star at si = 3. The clamp needs an image at least 21 pixels wide and high.
    const int wx = std::clamp(x, 10, width - 11), wy = std::clamp(y, 10, height - 11);
    std::uint8_t window[21 * 21];
    for (int j = 0; j < 21; ++j)
        for (int i = 0; i < 21; ++i) {
            const int ix = wx - 10 + i, iy = wy - 10 + j;
            window[j * 21 + i] =
                (ix >= 0 && iy >= 0 && ix < width && iy < height) ? image[iy * width + ix] : 0;
        }
    // With p = 100 and b = 40 the limit is 70: a neighbour of 80 joins and adds 40 to the sum, one
    // of 65 does not. As p is at least b + 4, t is at least b + 2, so each counted pixel adds a
    // positive amount.
    const int t = (p + b) / 2;
    struct Entry {
        int i, j;
    };
    std::vector<Entry> stack;
    const int si = x - (wx - 10), sj = y - (wy - 10);
    stack.push_back({si, sj});
    bool first = true;
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        std::uint8_t& v = window[e.j * 21 + e.i];
        // A pixel can be pushed by several neighbours before it is taken. Once counted it is 0 and
        // thus below t, so later copies are skipped here.
        if (!first && v < t) continue;
        if (!first && v == 0) continue;
        first = false;
        pixel_sum += v - b;
        ++pixel_count;
        v = 0;
        static const int di[4] = {-1, 1, 0, 0};
        static const int dj[4] = {0, 0, -1, 1};
        for (int k = 0; k < 4; ++k) {
            const int qi = e.i + di[k], qj = e.j + dj[k];
            if (qi < 0 || qj < 0 || qi >= 21 || qj >= 21) continue;
            if (window[qj * 21 + qi] >= t && window[qj * 21 + qi] != 0) stack.push_back({qi, qj});
        }
    }
}

PlateCircle plate_circle_from_mask(const std::uint8_t* mask, int width, int height) {
    std::vector<int> xs, ys;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (mask[y * width + x] != 0) continue;
            // A border point is a masked pixel with a usable one directly beside, above or below
            // it, so the points lie just outside the usable area.
            const bool border = (x > 0 && mask[y * width + x - 1] == 255) ||
                                (x < width - 1 && mask[y * width + x + 1] == 255) ||
                                (y > 0 && mask[(y - 1) * width + x] == 255) ||
                                (y < height - 1 && mask[(y + 1) * width + x] == 255);
            if (border) {
                xs.push_back(x);
                ys.push_back(y);
            }
        }
    PlateCircle c;
    if (xs.empty()) {
        c.x_px = static_cast<float>(width / 2);
        c.y_px = static_cast<float>(height / 2);
        c.r_px = static_cast<float>(std::sqrt(double(width) * width + double(height) * height) / 2);
    } else {
        const int n = static_cast<int>(xs.size());
        int best = -1, a1 = 0, a2 = 0;
        // Tries every pair, so the time grows with the square of the number of border points. A
        // single point forms no pair and gives a circle of radius 0 at that point.
        for (int a = 0; a < n; ++a)
            for (int b = n - 1; b > a; --b) {
                const int d = std::abs(xs[a] - xs[b]) + std::abs(ys[a] - ys[b]);
                if (d > best) {
                    best = d;
                    a1 = a;
                    a2 = b;
                }
            }
        c.x_px = static_cast<float>((xs[a1] + xs[a2]) / 2);
        c.y_px = static_cast<float>((ys[a1] + ys[a2]) / 2);
        // The pair is chosen by city-block distance, but the radius is half the straight distance:
        // points 6 and 8 pixels apart in x and y give 5.
        const double dx = xs[a1] - xs[a2], dy = ys[a1] - ys[a2];
        c.r_px = static_cast<float>(std::sqrt(dx * dx + dy * dy) / 2);
    }
    c.r2_px2 = c.r_px * c.r_px;
    return c;
}

} // namespace kalibron
