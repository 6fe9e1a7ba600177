#include "stelor/detect/row_background.h"

#include <algorithm>
#include <cstring>

namespace stelor::detect {

RingSortNetwork make_ring_sort_network(const BackgroundRing& ring) {
    RingSortNetwork net;
    net.samples = ring.count;
    net.size = ring.count <= 32 ? 32 : 64;
    const int p_size = net.size;
    for (int p = 1; p < p_size; p <<= 1) {
        for (int k = p; k >= 1; k >>= 1) {
            for (int j = k % p; j + k < p_size; j += 2 * k) {
                for (int i = 0; i < k && i + j + k < p_size; ++i) {
                    const int a = i + j, b = i + j + k;
                    if (a / (2 * p) != b / (2 * p)) continue;
                    // Two padding places (255 each) need no exchange.
                    if (a >= ring.count) continue;
                    net.low[net.count] = static_cast<std::uint8_t>(a);
                    net.high[net.count] = static_cast<std::uint8_t>(b);
                    ++net.count;
                }
            }
        }
    }
    return net;
}

namespace {

constexpr int kLanes = 32;        // even columns sorted together
constexpr int kSpan = 2 * kLanes; // the columns a block covers
using Lanes = std::uint8_t __attribute__((vector_size(kLanes)));

using Wide = std::uint16_t __attribute__((vector_size(2 * kLanes)));

// Sorts the ring samples of the kLanes even columns x0, x0 + 2, .. x0 + 62 of `row` (x0 even) and
// stores their backgrounds. `inside` lists the ring offsets whose rows lie inside the
// image (the same for all these columns, whose columns are all inside); a ring cut off at the top
// or bottom is extrapolated as point_background does.
__attribute__((always_inline)) inline void
sort_block_body(const std::uint8_t* frame, int width, const BackgroundRing& ring,
                const RingSortNetwork& net, const int* inside, int n, int row, int x0, int* out) {
    Lanes v[64];
    for (int k = 0; k < n; ++k) {
        Lanes a, b;
        const std::uint8_t* at =
            frame + static_cast<long>(row + ring.dy[inside[k]]) * width + x0 + ring.dx[inside[k]];
        std::memcpy(&a, at, kLanes);
        std::memcpy(&b, at + kLanes, kLanes);
        // The even bytes of a followed by b: columns x0, x0 + 2, .. of the 64 from x0.
#if defined(__clang__)
        v[k] =
            __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
                                    32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62);
#else
        const Lanes evens = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
                             32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62};
        v[k] = __builtin_shuffle(a, b, evens);
#endif
    }
    Lanes pad;
    std::memset(&pad, 255, sizeof pad);
    for (int k = n; k < net.size; ++k) v[k] = pad;
    for (int c = 0; c < net.count; ++c) {
        const Lanes a = v[net.low[c]];
        const Lanes b = v[net.high[c]];
        const Lanes less = reinterpret_cast<Lanes>(a < b);
        v[net.low[c]] = (a & less) | (b & ~less);
        v[net.high[c]] = (b & less) | (a & ~less);
    }
    const int first = n / 4, last = 3 * n / 4 < n ? 3 * n / 4 : n - 1;
    const int taken = last - first + 1;
    Wide sum = {};
    for (int k = first; k <= last; ++k) sum += __builtin_convertvector(v[k], Wide);
    for (int l = 0; l < kLanes; ++l) {
        int mean = sum[l] / taken;
        mean += (ring.count - n) * mean / ring.count;
        out[x0 / 2 + l] = mean > 255 ? 255 : mean;
    }
}

void sort_block_plain(const std::uint8_t* frame, int width, const BackgroundRing& ring,
                      const RingSortNetwork& net, const int* inside, int n, int row, int x0,
                      int* out) {
    sort_block_body(frame, width, ring, net, inside, n, row, x0, out);
}

__attribute__((target("avx2"))) void sort_block_avx2(const std::uint8_t* frame, int width,
                                                     const BackgroundRing& ring,
                                                     const RingSortNetwork& net, const int* inside,
                                                     int n, int row, int x0, int* out) {
    sort_block_body(frame, width, ring, net, inside, n, row, x0, out);
}

void sort_block(const std::uint8_t* frame, int width, const BackgroundRing& ring,
                const RingSortNetwork& net, const int* inside, int n, int row, int x0, int* out) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        sort_block_avx2(frame, width, ring, net, inside, n, row, x0, out);
    else
        sort_block_plain(frame, width, ring, net, inside, n, row, x0, out);
}

} // namespace

void row_background(const std::uint8_t* frame, int width, int height, const BackgroundRing& ring,
                    const RingSortNetwork& network, int row, int* out) {
    int min_dx = 0, max_dx = 0;
    int inside[max_ring_offsets];
    int n = 0;
    for (int k = 0; k < ring.count; ++k) {
        min_dx = std::min(min_dx, ring.dx[k]);
        max_dx = std::max(max_dx, ring.dx[k]);
        const int y = row + ring.dy[k];
        if (y >= 0 && y < height) inside[n++] = k;
    }
    const int columns = width / 2;
    int i = 0;
    if (n > 0 && network.samples == ring.count && network.size > 0) {
        // The first even column whose ring columns are inside, and the blocks that stay inside.
        int x0 = -min_dx;
        if (x0 % 2 != 0) ++x0;
        for (; i < columns && 2 * i < x0; ++i)
            out[i] = point_background(frame, width, height, ring, 2.0f * i, row, true);
        for (; 2 * i + kSpan - 1 + max_dx < width; i += kLanes)
            sort_block(frame, width, ring, network, inside, n, row, 2 * i, out);
        // The rest of the inside columns: one more block ending at the last of them, over
        // columns already done (which come out the same).
        int last_x = width - kSpan - max_dx;
        if (last_x % 2 != 0) --last_x;
        if (last_x >= x0 && 2 * i > last_x) {
            sort_block(frame, width, ring, network, inside, n, row, last_x, out);
            i = (last_x + kSpan) / 2;
        }
    }
    for (; i < columns; ++i)
        out[i] = point_background(frame, width, height, ring, 2.0f * i, row, true);
}

} // namespace stelor::detect
