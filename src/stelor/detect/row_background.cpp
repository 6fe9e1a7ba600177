#include "stelor/detect/row_background.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace stelor::detect {

RingSortNetwork make_ring_sort_network(const BackgroundRing& ring) {
    RingSortNetwork net;
    net.samples = ring.count;
    net.size = ring.count <= 32 ? 32 : 64;
    return net;
}

namespace {

// The comparators of Batcher's merge exchange for P values, in their order.
template <int P> struct BatcherNetwork {
    static constexpr int capacity = P == 32 ? 191 : 543;
    int count = 0;
    std::uint8_t low[capacity] = {};
    std::uint8_t high[capacity] = {};
};

template <int P> constexpr BatcherNetwork<P> batcher_network() {
    BatcherNetwork<P> net;
    for (int p = 1; p < P; p <<= 1) {
        for (int k = p; k >= 1; k >>= 1) {
            for (int j = k % p; j + k < P; j += 2 * k) {
                for (int i = 0; i < k && i + j + k < P; ++i) {
                    const int a = i + j, b = i + j + k;
                    if (a / (2 * p) != b / (2 * p)) continue;
                    net.low[net.count] = static_cast<std::uint8_t>(a);
                    net.high[net.count] = static_cast<std::uint8_t>(b);
                    ++net.count;
                }
            }
        }
    }
    return net;
}

template <int P> constexpr BatcherNetwork<P> batcher = batcher_network<P>();
static_assert(batcher<32>.count == BatcherNetwork<32>::capacity);
static_assert(batcher<64>.count == BatcherNetwork<64>::capacity);

constexpr int kLanes = 32;        // even columns sorted together
constexpr int kSpan = 2 * kLanes; // the columns a block covers
using Lanes = std::uint8_t __attribute__((vector_size(kLanes)));
using HalfLanes = std::uint8_t __attribute__((vector_size(kLanes / 2)));
using Sums = std::uint16_t __attribute__((vector_size(kLanes)));

// The mean of the middle ranks divides a sum of at most 19 samples (of a ring of at most 36) by
// their count d: q = (s * reciprocal[d]) >> 18 with reciprocal[d] = ceil(2^18 / d) is s / d for
// every s up to 255 d, as the check below confirms for every d and s.
constexpr int kMaxTaken = 3 * max_ring_offsets / 4 - max_ring_offsets / 4 + 1;
constexpr int kReciprocalShift = 18;

struct Reciprocals {
    std::uint32_t of[kMaxTaken + 1] = {};
};

constexpr Reciprocals make_reciprocals() {
    Reciprocals r;
    for (int d = 1; d <= kMaxTaken; ++d)
        r.of[d] = ((1u << kReciprocalShift) + static_cast<std::uint32_t>(d) - 1) /
                  static_cast<std::uint32_t>(d);
    return r;
}

constexpr Reciprocals reciprocals = make_reciprocals();

constexpr bool reciprocals_exact() {
    for (std::uint32_t d = 1; d <= kMaxTaken; ++d)
        for (std::uint32_t s = 0; s <= 255 * d; ++s)
            if (((s * reciprocals.of[d]) >> kReciprocalShift) != s / d) return false;
    return true;
}
static_assert(reciprocals_exact());

// Comparator C of the P-value network: a minimum and a maximum at constant places.
template <int P, std::size_t C> __attribute__((always_inline)) inline int exchange(Lanes* v) {
    constexpr int a = batcher<P>.low[C], b = batcher<P>.high[C];
    const Lanes x = v[a], y = v[b];
    v[a] = x < y ? x : y;
    v[b] = x < y ? y : x;
    return 0;
}

// Every comparator of the P-value network, unrolled in their order (the elements of a braced list
// are evaluated in order): the places are constants, so the values stay in registers where they
// fit.
template <int P, std::size_t... C>
__attribute__((always_inline)) inline void sort_lanes(Lanes* v, std::index_sequence<C...>) {
    [[maybe_unused]] const int done[] = {exchange<P, C>(v)...};
}

// Sorts the ring samples of the kLanes even columns x0, x0 + 2, .. x0 + 62 of a row (x0 even) and
// stores their backgrounds. `offsets` are the n ring samples whose rows lie inside the image,
// as offsets from the row's start (the same for all these columns, whose columns are all
// inside); a ring cut off at the top or bottom is extrapolated as point_background does. The
// places from n on hold 255, which the network leaves behind the samples.
template <int P>
__attribute__((always_inline)) inline void sort_block_body(const std::uint8_t* row_start,
                                                           const long* offsets, int n,
                                                           int ring_count, int x0, int* out) {
    Lanes v[P];
    for (int k = 0; k < n; ++k) {
        Lanes a, b;
        const std::uint8_t* at = row_start + offsets[k] + x0;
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
    for (int k = n; k < P; ++k) v[k] = pad;
    sort_lanes<P>(v, std::make_index_sequence<batcher<P>.count>{});
    const int first = n / 4, last = 3 * n / 4 < n ? 3 * n / 4 : n - 1;
    const int taken = last - first + 1;
    // The sums of the middle ranks, the first 16 columns and the last 16 apart.
    Sums low = {}, high = {};
    for (int k = first; k <= last; ++k) {
        HalfLanes a, b;
        std::memcpy(&a, &v[k], sizeof a);
        std::memcpy(&b, reinterpret_cast<const std::uint8_t*>(&v[k]) + sizeof a, sizeof b);
        low += __builtin_convertvector(a, Sums);
        high += __builtin_convertvector(b, Sums);
    }
    std::uint16_t sums[kLanes];
    std::memcpy(sums, &low, sizeof low);
    std::memcpy(sums + kLanes / 2, &high, sizeof high);
    const std::uint32_t reciprocal = reciprocals.of[taken];
    int* to = out + x0 / 2;
    if (n == ring_count) {
        for (int l = 0; l < kLanes; ++l)
            to[l] = static_cast<int>((sums[l] * reciprocal) >> kReciprocalShift);
        return;
    }
    for (int l = 0; l < kLanes; ++l) {
        int mean = static_cast<int>((sums[l] * reciprocal) >> kReciprocalShift);
        mean += (ring_count - n) * mean / ring_count;
        to[l] = mean > 255 ? 255 : mean;
    }
}

template <int P>
void sort_block_plain(const std::uint8_t* row_start, const long* offsets, int n, int ring_count,
                      int x0, int* out) {
    sort_block_body<P>(row_start, offsets, n, ring_count, x0, out);
}

template <int P>
__attribute__((target("avx2"))) void sort_block_avx2(const std::uint8_t* row_start,
                                                     const long* offsets, int n, int ring_count,
                                                     int x0, int* out) {
    sort_block_body<P>(row_start, offsets, n, ring_count, x0, out);
}

void sort_block(const RingSortNetwork& net, const std::uint8_t* row_start, const long* offsets,
                int n, int ring_count, int x0, int* out) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (net.size == 32) {
        if (avx2)
            sort_block_avx2<32>(row_start, offsets, n, ring_count, x0, out);
        else
            sort_block_plain<32>(row_start, offsets, n, ring_count, x0, out);
    } else if (avx2) {
        sort_block_avx2<64>(row_start, offsets, n, ring_count, x0, out);
    } else {
        sort_block_plain<64>(row_start, offsets, n, ring_count, x0, out);
    }
}

} // namespace

void row_background(const std::uint8_t* frame, int width, int height, const BackgroundRing& ring,
                    const RingSortNetwork& network, int row, int* out) {
    int min_dx = 0, max_dx = 0;
    long offsets[max_ring_offsets];
    int n = 0;
    for (int k = 0; k < ring.count; ++k) {
        min_dx = std::min(min_dx, ring.dx[k]);
        max_dx = std::max(max_dx, ring.dx[k]);
        const int y = row + ring.dy[k];
        if (y >= 0 && y < height) offsets[n++] = static_cast<long>(ring.dy[k]) * width + ring.dx[k];
    }
    const std::uint8_t* row_start = frame + static_cast<long>(row) * width;
    const int columns = width / 2;
    int i = 0;
    if (n > 0 && network.samples == ring.count && network.size > 0) {
        // The first even column whose ring columns are inside, and the blocks that stay inside.
        int x0 = -min_dx;
        if (x0 % 2 != 0) ++x0;
        for (; i < columns && 2 * i < x0; ++i)
            out[i] = point_background(frame, width, height, ring, 2.0f * i, row, true);
        for (; 2 * i + kSpan - 1 + max_dx < width; i += kLanes)
            sort_block(network, row_start, offsets, n, ring.count, 2 * i, out);
        // The rest of the inside columns: one more block ending at the last of them, over
        // columns already done (which come out the same).
        int last_x = width - kSpan - max_dx;
        if (last_x % 2 != 0) --last_x;
        if (last_x >= x0 && 2 * i > last_x) {
            sort_block(network, row_start, offsets, n, ring.count, last_x, out);
            i = (last_x + kSpan) / 2;
        }
    }
    for (; i < columns; ++i)
        out[i] = point_background(frame, width, height, ring, 2.0f * i, row, true);
}

} // namespace stelor::detect
