#include "kalibron/measure/star_image.h"

#include "kalibron/measure/ring_background.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalibron::measure {
namespace {

// The star image value of one pixel inside the circle and unmasked, with background b.
void put_star_pixel(const core::GreyView& image, int x, int y, int b, int noise_level,
                    const core::GreyView& star_image, const core::GreyView& window) {
    const std::uint8_t* row = image.row(y);
    int v = row[x];
    if (x > 0 && y > 0 && x < image.width - 1 && y < image.height - 1)
        v = (image.row(y - 1)[x] + image.row(y + 1)[x] + row[x - 1] + row[x + 1] + 4 * row[x]) / 8;
    if (b < v) {
        star_image.row(y)[x] = static_cast<std::uint8_t>(v - b);
        if (v - b > noise_level && window.pixels != nullptr && window.contains(x, y))
            window.row(y)[x] = 255;
    } else {
        star_image.row(y)[x] = 0;
    }
}

bool usable(const core::GreyView& mask, const PlateCircle& circle, int x, int y) {
    return inside_plate_circle(circle, x, y) && (mask.pixels == nullptr || mask.row(y)[x] != 0);
}

#if defined(__SSE2__)

constexpr int lanes = 16;
constexpr int pad = 8; // more than any ring offset

// ring_offsets() without the repeats of the previous point (the first point is never a repeat
// for a pixel inside the image), as a table the sorting network is built for at compile time.
// The test against build_star_image_reference holds the two together.
constexpr int ring_count = 32;
constexpr int ring_dx[ring_count] = {6,  5,  5,  5,  4,  3,  3,  2,  1, 0, -2, -3, -4, -5, -6, -6,
                                     -6, -6, -6, -6, -5, -4, -3, -2, 0, 1, 2,  3,  3,  4,  5,  5};
constexpr int ring_dy[ring_count] = {0, 1, 2,  3,  3,  4,  5,  5,  5,  6,  5,  5,  4,  3,  3,  2,
                                     1, 0, -2, -3, -4, -5, -6, -6, -6, -6, -6, -6, -5, -4, -3, -2};

// Batcher's odd-even merge sort of 32 values: 191 comparators.
struct Comparator {
    int a, b;
};
struct Network {
    int count = 0;
    Comparator comparators[256] = {};
};
constexpr Network make_network() {
    Network net;
    for (int p = 1; p < ring_count; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < ring_count; j += 2 * k)
                for (int i = 0; i < k && i + j + k < ring_count; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p))
                        net.comparators[net.count++] = {i + j, i + j + k};
    return net;
}
constexpr Network network = make_network();
static_assert(network.count == 191);

// The image and the usable ring points (inside the image, strictly inside the circle and not
// masked: 255, else 0) with a border of `pad` pixels and rows rounded up to whole lanes.
struct PaddedPlanes {
    int stride = 0;
    std::vector<std::uint8_t> image, usable;
    const std::uint8_t* image_at(int x, int y) const {
        return image.data() + static_cast<size_t>(y + pad) * stride + (x + pad);
    }
    const std::uint8_t* usable_at(int x, int y) const {
        return usable.data() + static_cast<size_t>(y + pad) * stride + (x + pad);
    }
};

PaddedPlanes make_planes(const core::GreyView& image, const core::GreyView& mask,
                         const PlateCircle& circle) {
    PaddedPlanes p;
    const int w = image.width, h = image.height;
    p.stride = ((w + lanes - 1) / lanes) * lanes + 2 * pad;
    const size_t size = static_cast<size_t>(p.stride) * (h + 2 * pad);
    p.image.assign(size, 0);
    p.usable.assign(size, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* img = p.image.data() + static_cast<size_t>(y + pad) * p.stride + pad;
        std::uint8_t* use = p.usable.data() + static_cast<size_t>(y + pad) * p.stride + pad;
        std::memcpy(img, image.row(y), static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) use[x] = usable(mask, circle, x, y) ? 255 : 0;
    }
    return p;
}

inline void compare_exchange(__m128i& p, __m128i& q) {
    const __m128i lo = _mm_min_epu8(p, q), hi = _mm_max_epu8(p, q);
    p = lo;
    q = hi;
}

// The network unrolled: every comparator's lanes are known when compiling.
template <std::size_t... I>
inline void sort_lanes(__m128i (&v)[ring_count], std::index_sequence<I...>) {
    (compare_exchange(v[network.comparators[I].a], v[network.comparators[I].b]), ...);
}

inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Ring backgrounds of the 16 pixels from (x, y) on: the ring values sorted lane by lane, the
// points that are not usable taken as 255 so that they sort behind the usable ones, and in each
// lane the mean of its own ranks n/4 .. 3n/4 of its n usable points (the pixel itself when none
// is usable): ring_background for 16 pixels at once.
void ring_backgrounds(const PaddedPlanes& planes, int x, int y, int (&out)[lanes]) {
    __m128i v[ring_count];
    const __m128i zero = _mm_setzero_si128();
    __m128i n_lo = zero, n_hi = zero;
    for (int k = 0; k < ring_count; ++k) {
        const __m128i value = load(planes.image_at(x + ring_dx[k], y + ring_dy[k]));
        const __m128i use = load(planes.usable_at(x + ring_dx[k], y + ring_dy[k]));
        v[k] = _mm_or_si128(value, _mm_andnot_si128(use, _mm_set1_epi8(-1)));
        n_lo = _mm_sub_epi16(n_lo, _mm_unpacklo_epi8(use, use)); // 0xFFFF counts as -1
        n_hi = _mm_sub_epi16(n_hi, _mm_unpackhi_epi8(use, use));
    }
    sort_lanes(v, std::make_index_sequence<network.count>{});
    const __m128i lo_lo = _mm_srli_epi16(n_lo, 2), lo_hi = _mm_srli_epi16(n_hi, 2);
    const __m128i hi_lo = _mm_srli_epi16(_mm_add_epi16(n_lo, _mm_add_epi16(n_lo, n_lo)), 2);
    const __m128i hi_hi = _mm_srli_epi16(_mm_add_epi16(n_hi, _mm_add_epi16(n_hi, n_hi)), 2);
    __m128i sum_lo = zero, sum_hi = zero;
    for (int k = 0; k < ring_count; ++k) {
        const __m128i rank = _mm_set1_epi16(static_cast<short>(k));
        const __m128i skip_lo =
            _mm_or_si128(_mm_cmpgt_epi16(lo_lo, rank), _mm_cmpgt_epi16(rank, hi_lo));
        const __m128i skip_hi =
            _mm_or_si128(_mm_cmpgt_epi16(lo_hi, rank), _mm_cmpgt_epi16(rank, hi_hi));
        sum_lo = _mm_add_epi16(sum_lo, _mm_andnot_si128(skip_lo, _mm_unpacklo_epi8(v[k], zero)));
        sum_hi = _mm_add_epi16(sum_hi, _mm_andnot_si128(skip_hi, _mm_unpackhi_epi8(v[k], zero)));
    }
    alignas(16) std::int16_t sum[lanes], n[lanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(sum), sum_lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(sum + 8), sum_hi);
    _mm_store_si128(reinterpret_cast<__m128i*>(n), n_lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(n + 8), n_hi);
    const std::uint8_t* own = planes.image_at(x, y);
    constexpr int full_count = 3 * ring_count / 4 - ring_count / 4 + 1;
    for (int l = 0; l < lanes; ++l) {
        if (n[l] == ring_count)
            out[l] = sum[l] / full_count; // the usual case, a division by a constant
        else if (n[l] == 0)
            out[l] = own[l];
        else
            out[l] = sum[l] / (3 * n[l] / 4 - n[l] / 4 + 1);
    }
}

// The star image of the 16 pixels from (x, y) on with their backgrounds b (the first `count`
// are stored): the smoothed value (the pixel itself on the image border) above the background
// where the pixel is usable, else 0; window pixels above the noise level set to 255.
void star_lanes(const core::GreyView& image, const PaddedPlanes& planes, int x, int y, int count,
                const int (&b)[lanes], int noise_level, const core::GreyView& star_image,
                const core::GreyView& window) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = load(planes.image_at(x, y));
    const __m128i up = load(planes.image_at(x, y - 1)), down = load(planes.image_at(x, y + 1));
    const __m128i left = load(planes.image_at(x - 1, y)), right = load(planes.image_at(x + 1, y));
    auto smooth = [&](auto unpack) {
        const __m128i centre = unpack(c, zero);
        __m128i sum = _mm_add_epi16(_mm_add_epi16(unpack(up, zero), unpack(down, zero)),
                                    _mm_add_epi16(unpack(left, zero), unpack(right, zero)));
        sum = _mm_add_epi16(sum, _mm_slli_epi16(centre, 2));
        return _mm_srli_epi16(sum, 3);
    };
    alignas(16) std::int16_t v[lanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(v),
                    smooth([](__m128i a, __m128i z) { return _mm_unpacklo_epi8(a, z); }));
    _mm_store_si128(reinterpret_cast<__m128i*>(v + 8),
                    smooth([](__m128i a, __m128i z) { return _mm_unpackhi_epi8(a, z); }));
    const std::uint8_t* own = planes.image_at(x, y);
    const std::uint8_t* use = planes.usable_at(x, y);
    const bool border_row = y == 0 || y == image.height - 1;
    std::uint8_t* out = star_image.row(y) + x;
    for (int l = 0; l < count; ++l) {
        const bool border = border_row || x + l == 0 || x + l == image.width - 1;
        const int value = border ? own[l] : v[l];
        const int star = use[l] != 0 && b[l] < value ? value - b[l] : 0;
        out[l] = static_cast<std::uint8_t>(star);
        if (star > noise_level && window.pixels != nullptr && window.contains(x + l, y))
            window.row(y)[x + l] = 255;
    }
}

#endif

} // namespace

void build_star_image_reference(const core::GreyView& image, const core::GreyView& mask,
                                const PlateCircle& circle, int noise_level,
                                const core::GreyView& star_image, const core::GreyView& window) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!usable(mask, circle, x, y)) {
                star_image.row(y)[x] = 0;
                continue;
            }
            put_star_pixel(image, x, y, ring_background(image, mask, circle, x, y), noise_level,
                           star_image, window);
        }
}

void build_star_image(const core::GreyView& image, const core::GreyView& mask,
                      const PlateCircle& circle, int noise_level, const core::GreyView& star_image,
                      const core::GreyView& window) {
#if defined(__SSE2__)
    const PaddedPlanes planes = make_planes(image, mask, circle);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; x += lanes) {
            const int count = std::min(image.width - x, lanes);
            const std::uint8_t* use = planes.usable_at(x, y);
            bool any = false;
            for (int l = 0; l < count; ++l) any = any || use[l] != 0;
            if (!any) {
                std::memset(star_image.row(y) + x, 0, static_cast<size_t>(count));
                continue;
            }
            int b[lanes];
            ring_backgrounds(planes, x, y, b);
            star_lanes(image, planes, x, y, count, b, noise_level, star_image, window);
        }
    }
#else
    build_star_image_reference(image, mask, circle, noise_level, star_image, window);
#endif
}

void mark_star_pixels(const core::GreyView& star_image, int noise_level,
                      const core::GreyView& marks) {
    for (int y = 0; y < marks.height && y < star_image.height; ++y)
        for (int x = 0; x < marks.width && x < star_image.width; ++x)
            marks.row(y)[x] = star_image.row(y)[x] > noise_level ? 255 : 0;
}

} // namespace kalibron::measure
