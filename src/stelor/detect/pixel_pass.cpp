/*
 * Turns a working frame into ratios, candidates and the largest ratio while the background and the
 * accumulator learn from the same pixels. The pass exists twice: as a plain loop over single
 * pixels, and as a loop over blocks of 32 that hands four groups of eight to a helper and the rest
 * of the row to the plain pixel step. The entry point picks one at run time, so a change to the
 * arithmetic or to the candidate order has to be made in both. In each row the backup comes first,
 * then the test for a skipped row, then the pixels.
 */
#include "stelor/detect/pixel_pass.h"

#include <cstring>

#include "stelor/detect/pixel_update.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define STELOR_PIXEL_PASS_AVX2 1
#endif

namespace stelor::detect {

namespace {

// The pictures of row y for the windows: null when the row is not wanted.
struct PictureRow {
    std::uint8_t* difference = nullptr;
    std::uint8_t* region = nullptr;
};

PictureRow pictures_of_row(const PixelPassImages& im, int y) {
    if (y < im.picture_first_row || y >= im.picture_end_row) return {};
    const long start = static_cast<long>(y) * im.width;
    return {im.difference ? im.difference + start : nullptr,
            im.region ? im.region + start : nullptr};
}

// A skipped row of the pictures: no difference, and the region image of a cleared ratio row.
void skipped_picture_row(const PictureRow& row, int width, float threshold) {
    if (row.difference) std::memset(row.difference, 0, static_cast<std::size_t>(width));
    // The ratio of a skipped row is 0, so the strict comparison gives 0 for a threshold of 0 or
    // more and 255 for a negative one.
    if (row.region)
        std::memset(row.region, 0.0f > threshold ? 255 : 0, static_cast<std::size_t>(width));
}

// The caller has to check count against max_candidates first. The whole slot is reset before
// pixel, x and y are set, so nothing of an earlier candidate stays in it.
void record_candidate(Candidate* candidates, int& count, int pixel, int x, int y) {
    Candidate& c = candidates[count++];
    c = Candidate{};
    c.pixel = pixel;
    c.x = static_cast<float>(x);
    c.y = static_cast<float>(y);
}

// One pixel of the plain pass; also the tail of a vector row.
inline void pass_pixel(const PixelPassImages& im, const PictureRow& pictures,
                       const NoiseTables& tables, float threshold, Candidate* candidates,
                       int& count, float& best, std::int32_t& best_pixel, int x, int y) {
    const int i = y * im.width + x;
    const std::uint8_t c = im.work[i];
    const std::uint8_t b = im.background[i];
    if (pictures.difference) pictures.difference[x] = c > b ? static_cast<std::uint8_t>(c - b) : 0;
    // For a pixel not above its background snr keeps what the caller put there, which must be 0.
    // With c = 120, b = 100, a level of 4 and a threshold of 3, d is 20, the ratio is 5 and the
    // pixel becomes a candidate.
    if (c > b) {
        const int d = c - b;
        im.accumulator[i] = update_accumulator(im.accumulator[i], d, tables);
        const float ratio = pixel_ratio(d, im.flat[i], tables);
        im.snr[i] = ratio;
        if (ratio > best) {
            best = ratio;
            best_pixel = i;
        }
        // A full list ends only the recording; the accumulator, the ratios and the largest ratio
        // still cover the rest of the frame.
        if (ratio > threshold && count < max_candidates)
            record_candidate(candidates, count, i, x, y);
    }
    // Comes after the deviation, which has to be measured against the old background. With b = 100
    // and mask 255, c = 110 gives (10 + 4) >> 3 = 1, so 101; differences from -4 to 3 change
    // nothing.
    im.background[i] = update_background(b, c, im.mask[i]);
    if (pictures.region) pictures.region[x] = im.snr[i] > threshold ? 255 : 0;
}

#ifdef STELOR_PIXEL_PASS_AVX2

// The target attribute allows AVX2 in this function alone, whatever the rest of the file is built
// for, so it may run only after the run-time check.
__attribute__((target("avx2"))) inline __m256i widen_u8(__m128i bytes) {
    return _mm256_cvtepu8_epi32(bytes);
}

// Accumulator, ratio and candidates of 8 pixels starting at x; d8 holds their deviations in the
// low 8 bytes (0 where the pixel is not above its background).
// Eight region bytes (0 or 255) for each pattern of eight bits, lowest bit first.
struct RegionBytes {
    std::uint64_t of_bits[256];
    constexpr RegionBytes() : of_bits{} {
        // Bit k fills byte k: pattern 5 (bits 0 and 2) gives 0xFF00FF, which in the little-endian
        // memory of x86 puts 255 at the first and third pixel.
        for (int bits = 0; bits < 256; ++bits)
            for (int k = 0; k < 8; ++k)
                if (bits & (1 << k)) of_bits[bits] |= std::uint64_t{0xFF} << (8 * k);
    }
};
constexpr RegionBytes region_bytes;

// Stores ratios, region bytes and candidates itself but returns the new accumulator values,
// because the caller packs two groups into one store. The groups have to come in order of
// increasing x to keep the candidates in the order of the plain pass.
__attribute__((target("avx2"))) inline __m256i
pass_eight(const PixelPassImages& im, int row_start, int x, __m128i d8, __m256 threshold,
           std::uint8_t* region, Candidate* candidates, int& count, __m256& row_max) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d32 = widen_u8(d8);
    const __m256i a32 = _mm256_cvtepu16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(im.accumulator + row_start + x)));
    const __m256i sq = _mm256_max_epi32(_mm256_mullo_epi32(d32, d32), _mm256_set1_epi32(1));
    // The arithmetic shift rounds downwards for negative values too, as the plain step does: a =
    // 100 and d = 20 give (400 - 100 + 16) >> 5 = 9, so 109.
    const __m256i step =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(sq, a32), _mm256_set1_epi32(16)), 5);
    const __m256i above = _mm256_cmpgt_epi32(d32, zero);
    const __m256i a_new = _mm256_blendv_epi8(a32, _mm256_add_epi32(a32, step), above);

    const __m128i flat_bytes =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(im.flat + row_start + x));
    const __m256 level = _mm256_cvtepi32_ps(widen_u8(flat_bytes));
    __m256 ratio = _mm256_div_ps(_mm256_cvtepi32_ps(d32), level);
    // Dividing by a level of 0 gives infinity or NaN; this mask turns both into 0 before they can
    // reach the row's maximum.
    const __m256 level_set = _mm256_cmp_ps(level, _mm256_setzero_ps(), _CMP_NEQ_OQ);
    ratio = _mm256_and_ps(ratio, _mm256_and_ps(level_set, _mm256_castsi256_ps(above)));
    _mm256_storeu_ps(im.snr + row_start + x, ratio);
    row_max = _mm256_max_ps(row_max, ratio);

    const unsigned over =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(ratio, threshold, _CMP_GT_OQ)));
    if (region) std::memcpy(region + x, &region_bytes.of_bits[over], 8);
    // The region image follows the ratio alone, but a candidate must also be above its background,
    // which matters when a negative threshold lets a ratio of 0 pass.
    unsigned bits = over & static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(above)));
    while (bits != 0 && count < max_candidates) {
        int k = __builtin_ctz(bits);
        bits &= bits - 1;
        record_candidate(candidates, count, row_start + x + k, x + k, row_start / im.width);
    }
    return a_new;
}

__attribute__((target("avx2"))) void pixel_pass_avx2(const PixelPassImages& im,
                                                     const NoiseTables& tables, float threshold,
                                                     Candidate* candidates,
                                                     PixelPassResult& result) {
    const int w = im.width;
    const __m256 vthreshold = _mm256_set1_ps(threshold);
    const __m256i four = _mm256_set1_epi16(4);
    float best = 0.0f;
    std::int32_t best_pixel = 0;
    int count = 0;
    for (int y = 0; y < im.height; ++y) {
        const int row_start = y * w;
        float* snr = im.snr + row_start;
        // Copied before the test for a skipped row, so that the backup holds the complete
        // accumulator.
        if (im.backup)
            std::memcpy(im.backup + row_start, im.accumulator + row_start,
                        sizeof(std::uint16_t) * static_cast<std::size_t>(w));
        const PictureRow pictures = pictures_of_row(im, y);
        if (im.skipped_rows[y]) {
            std::memset(snr, 0, sizeof(float) * static_cast<std::size_t>(w));
            skipped_picture_row(pictures, w, threshold);
            continue;
        }
        __m256 row_max = _mm256_setzero_ps();
        int x = 0;
        for (; x + 32 <= w; x += 32) {
            const int i = row_start + x;
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(im.work + i));
            const __m256i b =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(im.background + i));
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(im.mask + i));
            // The saturating subtraction gives 0 where c is not above b, which the difference
            // image needs and the helper reads as "not above".
            const __m256i d = _mm256_subs_epu8(c, b);
            if (pictures.difference)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(pictures.difference + x), d);

            const __m128i d_low = _mm256_castsi256_si128(d);
            const __m128i d_high = _mm256_extracti128_si256(d, 1);
            std::uint8_t* region = pictures.region;
            __m256i a0 =
                pass_eight(im, row_start, x, d_low, vthreshold, region, candidates, count, row_max);
            __m256i a1 = pass_eight(im, row_start, x + 8, _mm_srli_si128(d_low, 8), vthreshold,
                                    region, candidates, count, row_max);
            __m256i a2 = pass_eight(im, row_start, x + 16, d_high, vthreshold, region, candidates,
                                    count, row_max);
            __m256i a3 = pass_eight(im, row_start, x + 24, _mm_srli_si128(d_high, 8), vthreshold,
                                    region, candidates, count, row_max);
            // The pack works within each 128-bit half, and 0xD8 puts the quarters back into pixel
            // order. Its saturation never sets in, since a step moves the accumulator towards the
            // squared deviation without passing it.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(im.accumulator + i),
                                _mm256_permute4x64_epi64(_mm256_packus_epi32(a0, a1), 0xD8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(im.accumulator + i + 16),
                                _mm256_permute4x64_epi64(_mm256_packus_epi32(a2, a3), 0xD8));

            // The signed difference runs from -255 to 255 and needs 16 bits; after the shift the
            // step lies within -32 to 32, so packing it into signed bytes loses nothing.
            const __m256i c_low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(c));
            const __m256i c_high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(c, 1));
            const __m256i b_low = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b));
            const __m256i b_high = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1));
            const __m256i s_low =
                _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(c_low, b_low), four), 3);
            const __m256i s_high =
                _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(c_high, b_high), four), 3);
            const __m256i step = _mm256_permute4x64_epi64(_mm256_packs_epi16(s_low, s_high), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(im.background + i),
                                _mm256_add_epi8(b, _mm256_and_si256(step, m)));
        }
        // Largest ratio of the vector part of the row; the first pixel holding it wins.
        __m128 m4 = _mm_max_ps(_mm256_castps256_ps128(row_max), _mm256_extractf128_ps(row_max, 1));
        m4 = _mm_max_ps(m4, _mm_movehl_ps(m4, m4));
        m4 = _mm_max_ss(m4, _mm_shuffle_ps(m4, m4, 1));
        const float vector_max = _mm_cvtss_f32(m4);
        // Strictly greater, so a tie stays with the earlier row. The search ends because
        // vector_max is one of the ratios just stored in this row.
        if (vector_max > best) {
            int k = 0;
            while (snr[k] != vector_max) ++k;
            best = vector_max;
            best_pixel = row_start + k;
        }
        for (; x < w; ++x) {
            // The plain step stores a ratio only above the background, so the last frame's value
            // has to be cleared; the vector part overwrites all of its ratios. With w = 100 the
            // tail is x = 96 to 99.
            snr[x] = 0.0f;
            pass_pixel(im, pictures, tables, threshold, candidates, count, best, best_pixel, x, y);
        }
    }
    result.largest_ratio = best;
    result.largest_pixel = best_pixel;
    result.candidate_count = count;
}

#endif

} // namespace

void pixel_pass_reference(const PixelPassImages& im, const NoiseTables& tables,
                          float candidate_threshold, Candidate* candidates,
                          PixelPassResult& result) {
    float best = 0.0f;
    std::int32_t best_pixel = 0;
    int count = 0;
    for (int y = 0; y < im.height; ++y) {
        float* snr = im.snr + static_cast<long>(y) * im.width;
        std::memset(snr, 0, sizeof(float) * static_cast<std::size_t>(im.width));
        if (im.backup)
            std::memcpy(im.backup + static_cast<long>(y) * im.width,
                        im.accumulator + static_cast<long>(y) * im.width,
                        sizeof(std::uint16_t) * static_cast<std::size_t>(im.width));
        const PictureRow pictures = pictures_of_row(im, y);
        if (im.skipped_rows[y]) {
            skipped_picture_row(pictures, im.width, candidate_threshold);
            continue;
        }
        for (int x = 0; x < im.width; ++x)
            pass_pixel(im, pictures, tables, candidate_threshold, candidates, count, best,
                       best_pixel, x, y);
    }
    result.largest_ratio = best;
    result.largest_pixel = best_pixel;
    result.candidate_count = count;
}

bool pixel_pass_vectorised() {
#ifdef STELOR_PIXEL_PASS_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void pixel_pass(const PixelPassImages& images, const NoiseTables& tables, float candidate_threshold,
                Candidate* candidates, PixelPassResult& result) {
#ifdef STELOR_PIXEL_PASS_AVX2
    // AVX2 instructions fault on a processor without them, so this test has to guard the call.
    if (pixel_pass_vectorised()) {
        pixel_pass_avx2(images, tables, candidate_threshold, candidates, result);
        return;
    }
#endif
    pixel_pass_reference(images, tables, candidate_threshold, candidates, result);
}

// Here count is the number of pixels. A ratio equal to the threshold gives 0, by the same strict
// comparison that picks the candidates.
void build_region_image(const float* snr, int count, float candidate_threshold,
                        std::uint8_t* region) {
    for (int i = 0; i < count; ++i) region[i] = snr[i] > candidate_threshold ? 255 : 0;
}

} // namespace stelor::detect
