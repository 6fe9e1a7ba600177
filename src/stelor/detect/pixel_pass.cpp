/*
 * Sweeps the working frame row by row, comparing each pixel outside the skipped rows with its mean
 * background to update the noise accumulator, the ratio image, the candidate list and then the
 * background itself. The entry point asks the processor once whether it has AVX2 and takes either
 * the vector sweep or the plain one. The vector sweep handles eight pixels at a time and hands the
 * rest of a row to the plain per-pixel step, so a change to that step's arithmetic must be made in
 * the vector code too. Both sweeps copy an accumulator row to the backup before changing it and
 * write the result after the last row.
 */
#include "stelor/detect/pixel_pass.h"

#include <cstring>

#include "stelor/detect/pixel_update.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The vector functions carry their own target attribute, so the file builds without AVX2 enabled
// and the choice is left to run time.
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
    // A cleared ratio is 0, which exceeds the threshold when that is negative; the row is then
    // 255, as build_region_image would give.
    if (row.region)
        std::memset(row.region, 0.0f > threshold ? 255 : 0, static_cast<std::size_t>(width));
}

// Does not check for room: callers test count against max_candidates first.
void record_candidate(Candidate* candidates, int& count, int pixel, int x, int y) {
    Candidate& c = candidates[count++];
    // Resets the fields not set below, which may still hold values from an earlier frame.
    c = Candidate{};
    c.pixel = pixel;
    c.x = static_cast<float>(x);
    c.y = static_cast<float>(y);
}

// The difference image byte of a deviation: D / 256 rounded, 0 when not above the background.
inline std::uint8_t difference_byte(int deviation) {
    if (deviation <= 0) return 0;
    // Adding half a unit rounds to nearest: D = 384 gives (384 + 128) / 256 = 2, and D = 127 gives
    // 0.
    const int d = (deviation + background_unit / 2) / background_unit;
    return static_cast<std::uint8_t>(d > 255 ? 255 : d);
}

// One pixel of the plain pass; also the tail of a vector row.
inline void pass_pixel(const PixelPassImages& im, const PictureRow& pictures,
                       const NoiseTables& tables, float threshold, Candidate* candidates,
                       int& count, float& best, std::int32_t& best_pixel, int x, int y) {
    const int i = y * im.width + x;
    const int c = im.work_quarters != nullptr ? im.work_quarters[i] : work_unit * im.work[i];
    // The old background is read once, so the deviation and the background step below both start
    // from the same value.
    const std::uint16_t b = im.background[i];
    const int deviation = fine_deviation(c, b);
    if (pictures.difference) pictures.difference[x] = difference_byte(deviation);
    if (deviation > 0) {
        im.accumulator[i] = update_accumulator(im.accumulator[i], deviation, tables);
        const float ratio = pixel_ratio(deviation, im.noise_level[i]);
        im.snr[i] = ratio;
        // The strict comparison keeps the first pixel on ties.
        if (ratio > best) {
            best = ratio;
            best_pixel = i;
        }
        // A full list stops only the recording; the largest ratio, accumulator and background go
        // on being updated.
        if (ratio > threshold && count < max_candidates)
            record_candidate(candidates, count, i, x, y);
    }
    const std::uint16_t updated = update_background(b, c, im.mask[i]);
    im.background[i] = updated;
    im.background_bytes[i] = background_byte(updated);
    // Reads the ratio image because a pixel not above its background has no ratio here; it relies
    // on the caller having cleared the entry to 0.
    if (pictures.region) pictures.region[x] = im.snr[i] > threshold ? 255 : 0;
}

#ifdef STELOR_PIXEL_PASS_AVX2

// Eight region bytes (0 or 255) for each pattern of eight bits, lowest bit first.
struct RegionBytes {
    // Pattern 5 (bits 0 and 2) gives 0x0000000000FF00FF, which x86 stores lowest byte first, so
    // bit 0 lands on the leftmost pixel.
    std::uint64_t of_bits[256];
    constexpr RegionBytes() : of_bits{} {
        for (int bits = 0; bits < 256; ++bits)
            for (int k = 0; k < 8; ++k)
                if (bits & (1 << k)) of_bits[bits] |= std::uint64_t{0xFF} << (8 * k);
    }
};
constexpr RegionBytes region_bytes;

__attribute__((target("avx2"))) inline __m256i load_eight_bytes(const std::uint8_t* at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// The eight low bytes of eight 32-bit lanes holding 0..255.
__attribute__((target("avx2"))) inline void store_eight_bytes(std::uint8_t* at, __m256i v) {
    // The packs work within each 128-bit half, leaving four result bytes at the bottom of either
    // half; the two are joined below.
    const __m256i words = _mm256_packus_epi32(v, v);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m128i low = _mm256_castsi256_si128(bytes);
    const __m128i high = _mm256_extracti128_si256(bytes, 1);
    const std::uint32_t a = static_cast<std::uint32_t>(_mm_cvtsi128_si32(low));
    const std::uint32_t b = static_cast<std::uint32_t>(_mm_cvtsi128_si32(high));
    const std::uint64_t both = a | (static_cast<std::uint64_t>(b) << 32);
    std::memcpy(at, &both, 8);
}

// The whole pixel pass of the 8 pixels of row y from x: the same steps as pass_pixel, in
// 32-bit lanes.
__attribute__((target("avx2"))) inline void
pass_eight(const PixelPassImages& im, const PictureRow& pictures, const NoiseTables& tables, int y,
           int x, __m256 threshold, Candidate* candidates, int& count, __m256& row_max) {
    const int i = y * im.width + x;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c = im.work_quarters != nullptr
                          ? _mm256_cvtepu16_epi32(_mm_loadu_si128(
                                reinterpret_cast<const __m128i*>(im.work_quarters + i)))
                          : _mm256_slli_epi32(load_eight_bytes(im.work + i), 2);
    const __m256i b =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(im.background + i)));
    const __m256i deviation = _mm256_sub_epi32(_mm256_slli_epi32(c, 6), b);
    const __m256i above = _mm256_cmpgt_epi32(deviation, zero);

    if (pictures.difference) {
        // Eight-bit grey makes c at most 1020, so D is at most 65280 and rounds to 255 without a
        // clamp. Negative results are cleared by the mask.
        __m256i d = _mm256_srai_epi32(_mm256_add_epi32(deviation, _mm256_set1_epi32(128)), 8);
        d = _mm256_and_si256(d, above);
        store_eight_bytes(pictures.difference + x, d);
    }

    // Accumulator: the square of the deviation in 1/64 grey from the table.
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(im.accumulator + i));
    // Masking sends pixels not above the background to entry 0, since a negative index would read
    // before the table; the blend below discards what they fetch.
    const __m256i index = _mm256_and_si256(_mm256_srai_epi32(deviation, square_shift), above);
    const __m256i sq =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(tables.square), index, 4);
    // Moves a 1/32 of the way to the square, rounded: a square of 1000 against a = 350 gives (650
    // + 16) >> 5 = 20. Differences from -16 to 15 give no step.
    const __m256i step =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(sq, a), _mm256_set1_epi32(16)), 5);
    const __m256i a_new = _mm256_blendv_epi8(a, _mm256_add_epi32(a, step), above);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(im.accumulator + i), a_new);

    // Ratio: D / 256 / level where above, else 0.
    const __m256 level = _mm256_loadu_ps(im.noise_level + i);
    // For D = 768 and level 2 the ratio is 768 / 256 / 2 = 1.5. The scaling by 1/256 is exact,
    // being a power of two.
    __m256 ratio = _mm256_div_ps(
        _mm256_mul_ps(_mm256_cvtepi32_ps(deviation), _mm256_set1_ps(1.0f / background_unit)),
        level);
    ratio = _mm256_and_ps(ratio, _mm256_castsi256_ps(above));
    // All eight lanes are written, zeros included, so the vector part of a row needs no clearing
    // beforehand.
    _mm256_storeu_ps(im.snr + i, ratio);
    row_max = _mm256_max_ps(row_max, ratio);

    const unsigned over =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(ratio, threshold, _CMP_GT_OQ)));
    if (pictures.region) std::memcpy(pictures.region + x, &region_bytes.of_bits[over], 8);
    // With a negative threshold a ratio of 0 passes the comparison and shows in the region image,
    // but only pixels above their background may become candidates.
    unsigned bits = over & static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(above)));
    // Takes the lowest set bit first, so candidates are recorded in order of increasing x, as in
    // the plain pass; this decides which ones are kept when the list fills.
    while (bits != 0 && count < max_candidates) {
        const int k = __builtin_ctz(bits);
        bits &= bits - 1;
        record_candidate(candidates, count, i + k, x + k, y);
    }

    // Background: an eighth of the difference where the mask is set.
    const __m256i m = _mm256_cmpgt_epi32(load_eight_bytes(im.mask + i), zero);
    // The background also follows downwards, unlike the accumulator, which skips negative
    // deviations: D = 100 gives a step of 13, D = -100 one of -12. Where the mask is 0 the step is
    // dropped.
    const __m256i b_step = _mm256_srai_epi32(_mm256_add_epi32(deviation, _mm256_set1_epi32(4)), 3);
    const __m256i b_new = _mm256_add_epi32(b, _mm256_and_si256(b_step, m));
    // The pack repeats its four words in each half; 0x08 brings quadwords 0 and 2 together as the
    // eight words to store.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(b_new, b_new), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(im.background + i), _mm256_castsi256_si128(packed));
    __m256i whole = _mm256_srai_epi32(_mm256_add_epi32(b_new, _mm256_set1_epi32(128)), 8);
    // Rounding can reach 256, for example from 65500, which has to stay at 255 in a byte.
    whole = _mm256_min_epi32(whole, _mm256_set1_epi32(255));
    store_eight_bytes(im.background_bytes + i, whole);
}

__attribute__((target("avx2"))) void pixel_pass_avx2(const PixelPassImages& im,
                                                     const NoiseTables& tables, float threshold,
                                                     Candidate* candidates,
                                                     PixelPassResult& result) {
    const int w = im.width;
    const __m256 vthreshold = _mm256_set1_ps(threshold);
    float best = 0.0f;
    std::int32_t best_pixel = 0;
    int count = 0;
    for (int y = 0; y < im.height; ++y) {
        const int row_start = y * w;
        float* snr = im.snr + row_start;
        // Done before the skip test so that the backup covers skipped rows as well.
        if (im.backup)
            std::memcpy(im.backup + row_start, im.accumulator + row_start,
                        sizeof(std::uint32_t) * static_cast<std::size_t>(w));
        const PictureRow pictures = pictures_of_row(im, y);
        // Background and accumulator of a skipped row stay as they are.
        if (im.skipped_rows[y]) {
            std::memset(snr, 0, sizeof(float) * static_cast<std::size_t>(w));
            skipped_picture_row(pictures, w, threshold);
            continue;
        }
        __m256 row_max = _mm256_setzero_ps();
        int x = 0;
        for (; x + 8 <= w; x += 8)
            pass_eight(im, pictures, tables, y, x, vthreshold, candidates, count, row_max);
        // Largest ratio of the vector part of the row; the first pixel holding it wins.
        __m128 m4 = _mm_max_ps(_mm256_castps256_ps128(row_max), _mm256_extractf128_ps(row_max, 1));
        m4 = _mm_max_ps(m4, _mm_movehl_ps(m4, m4));
        m4 = _mm_max_ss(m4, _mm_shuffle_ps(m4, m4, 1));
        const float vector_max = _mm_cvtss_f32(m4);
        // An equal maximum in a later row does not replace the earlier pixel. The search below
        // ends within the vector part because the maximum is one of the ratios just stored there.
        if (vector_max > best) {
            int k = 0;
            while (snr[k] != vector_max) ++k;
            best = vector_max;
            best_pixel = row_start + k;
        }
        // The last w % 8 pixels, for example 16 to 19 of a width of 20. They come after the search
        // above, so a tie stays with the pixel further left.
        for (; x < w; ++x) {
            // pass_pixel writes a ratio only above the background, so the value of the previous
            // frame must go first.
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
        // Clears the whole row before the skip test, which gives skipped rows and pixels not above
        // their background a ratio of 0.
        std::memset(snr, 0, sizeof(float) * static_cast<std::size_t>(im.width));
        if (im.backup)
            std::memcpy(im.backup + static_cast<long>(y) * im.width,
                        im.accumulator + static_cast<long>(y) * im.width,
                        sizeof(std::uint32_t) * static_cast<std::size_t>(im.width));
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
    // The processor is asked on the first call only; later calls reuse the answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void pixel_pass(const PixelPassImages& images, const NoiseTables& tables, float candidate_threshold,
                Candidate* candidates, PixelPassResult& result) {
#ifdef STELOR_PIXEL_PASS_AVX2
    if (pixel_pass_vectorised()) {
        pixel_pass_avx2(images, tables, candidate_threshold, candidates, result);
        return;
    }
#endif
    pixel_pass_reference(images, tables, candidate_threshold, candidates, result);
}

void build_region_image(const float* snr, int count, float candidate_threshold,
                        std::uint8_t* region) {
    for (int i = 0; i < count; ++i) region[i] = snr[i] > candidate_threshold ? 255 : 0;
}

} // namespace stelor::detect
