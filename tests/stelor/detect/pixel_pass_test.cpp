// The pixel pass: its rules on small frames, and the vector version against the plain one.
#include <gtest/gtest.h>

#include <cstring>

#include "stelor/detect/pass_fixture.h"
#include "stelor/detect/pixel_pass.h"

namespace {

using namespace stelor::detect;
using pipeline_testing::make_tables;
using pipeline_testing::PassImages;
using pipeline_testing::Random;

// Runs the pixel pass over small hand-made and random frames and checks what it leaves in them. A
// test fills a PassImages, hands its view to the pass and reads the same images back, because the
// pass updates them in place; candidates and the largest ratio come back through separate
// arguments. The plain version is pinned first with worked numbers, and then serves as the
// yardstick for pixel_pass. GoogleTest builds a new fixture object for each test, so no candidate
// or result carries over.
class PixelPass : public ::testing::Test {
  protected:
    std::unique_ptr<NoiseTables> tables = make_tables();
    Candidate candidates[max_candidates];
    PixelPassResult result;
};

TEST_F(PixelPass, PixelAtItsBackgroundLeavesEverythingAlone) {
    PassImages im(8, 2);
    std::memset(im.work.data(), 50, 16);
    im.set_background(50);
    std::fill(im.accumulator.begin(), im.accumulator.end(), 400);
    pixel_pass_reference(im.view(), *tables, 0.5f, candidates, result);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(im.background[i], 50 * 256);
        EXPECT_EQ(im.background_bytes[i], 50);
        // The accumulator is not stepped at all here: a step with deviation 0 uses the square 1
        // and would give 400 + ((1 - 400 + 16) >> 5) = 388.
        EXPECT_EQ(im.accumulator[i], 400);
        EXPECT_EQ(im.snr[i], 0.0f);
        EXPECT_EQ(im.difference[i], 0);
    }
    EXPECT_EQ(result.candidate_count, 0);
    EXPECT_EQ(result.largest_ratio, 0.0f);
}

TEST_F(PixelPass, BrighterPixelFeedsAccumulatorRatioAndCandidates) {
    PassImages im(8, 2);
    im.set_background(40);
    std::memset(im.work.data(), 38, 16); // below: the background steps down by 2/8 grey
    im.work[3] = 65;                     // d = 25 at level 10: ratio 2.5
    im.work[9] = 65;                     // the same ratio later: the first pixel wins the tie
    im.work[12] = 41;                    // d = 1: ratio 0.1, no candidate at t = 0.5
    im.background[14] = 40 * 256 + 128;  // half a grey below the pixel: ratio 0.05
    im.work[14] = 41;
    pixel_pass_reference(im.view(), *tables, 0.5f, candidates, result);
    EXPECT_EQ(im.difference[3], 25);
    // A 1/32 step from 0 towards the square: 4096 * 625 = 2560000, and (2560000 + 16) >> 5 =
    // 80000.
    EXPECT_EQ(im.accumulator[3], (4096 * 625 + 16) >> 5); // 25 grey levels, squared
    EXPECT_FLOAT_EQ(im.snr[3], 2.5f);
    EXPECT_FLOAT_EQ(im.snr[12], 0.1f);
    EXPECT_EQ(im.accumulator[12], (4096 + 16) >> 5); // one grey level² = 4096
    EXPECT_FLOAT_EQ(im.snr[14], 0.05f);
    EXPECT_EQ(im.accumulator[14], (1024 + 16) >> 5); // (32/64 grey)²
    EXPECT_EQ(im.difference[14], 1);                 // half a grey level rounds up
    // An eighth of the deviation, rounded: (6400 + 4) >> 3 = 800, so the background goes from
    // 10240 to 11040.
    EXPECT_EQ(im.background[3], 40 * 256 + ((25 * 256 + 4) >> 3));
    EXPECT_EQ(im.background_bytes[3], 43); // 43.125
    // Downward steps use the same rounding: (-512 + 4) >> 3 is -63.5, which the shift takes down
    // to -64.
    EXPECT_EQ(im.background[0], 40 * 256 - 64);
    EXPECT_EQ(im.background_bytes[0], 40); // 39.75
    EXPECT_FLOAT_EQ(result.largest_ratio, 2.5f);
    EXPECT_EQ(result.largest_pixel, 3);
    // Pixels 12 and 14 have ratios above 0 but below the threshold of 0.5, so they feed the
    // accumulator without entering the list.
    ASSERT_EQ(result.candidate_count, 2);
    EXPECT_EQ(candidates[0].pixel, 3);
    EXPECT_EQ(candidates[1].pixel, 9);
    EXPECT_EQ(candidates[1].x, 1.0f);
    EXPECT_EQ(candidates[1].y, 1.0f);
}

TEST_F(PixelPass, SkippedRowsAndMaskedPixels) {
    PassImages im(8, 3);
    std::memset(im.work.data(), 90, 24);
    im.set_background(30);
    im.skipped[1] = 1;
    // Pixel 17 is x = 1 in row 2, outside the skipped row, so only the mask can hold it back.
    im.mask[17] = 0;
    // At the top of the range no pixel value can lie above the background, which keeps the ratio
    // and the accumulator at 0.
    im.background[17] = 255 * 256; // as the initial background sets it
    pixel_pass_reference(im.view(), *tables, 100.0f, candidates, result);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(im.snr[8 + x], 0.0f);
        EXPECT_EQ(im.background[8 + x], 30 * 256);
        EXPECT_EQ(im.accumulator[8 + x], 0);
        EXPECT_EQ(im.difference[8 + x], 0);
        EXPECT_EQ(im.background[x], 30 * 256 + 60 * 32); // an eighth of 60 grey levels
        // 7680 + 1920 = 9600 is 37.5 grey levels, and the half rounds up.
        EXPECT_EQ(im.background_bytes[x], 38);
    }
    EXPECT_EQ(im.background[17], 255 * 256);
    EXPECT_EQ(im.background_bytes[17], 255);
    EXPECT_EQ(im.snr[17], 0.0f);
    EXPECT_EQ(im.accumulator[17], 0);
}

TEST_F(PixelPass, AtMostOneHundredCandidatesInScanOrder) {
    PassImages im(40, 4);
    std::fill(im.work.begin(), im.work.end(), 200);
    pixel_pass_reference(im.view(), *tables, 1.0f, candidates, result);
    // All 160 pixels are equally bright, so the list fills up before the frame ends. The assertion
    // must hold before entry 99 is read.
    ASSERT_EQ(result.candidate_count, max_candidates);
    // Pixel 99 in rows of 40 is 2 * 40 + 19, hence x = 19 and y = 2.
    EXPECT_EQ(candidates[99].pixel, 99);
    EXPECT_EQ(candidates[99].x, 19.0f);
    EXPECT_EQ(candidates[99].y, 2.0f);
}

// Random frames with stars, masked pixels, skipped rows and odd widths: the vector pass equals
// the plain one in every output.
TEST_F(PixelPass, VectorPassEqualsPlainPass) {
    if (!pixel_pass_vectorised()) GTEST_SKIP() << "no vector instructions on this processor";
    Random random(12345);
    // Widths 31 and 65 are no multiple of a vector length, so pixels are left over at the row
    // ends. The 31x3 frame has only 93 pixels and can never fill the candidate list.
    const std::pair<int, int> sizes[] = {{384, 288}, {320, 240}, {100, 7}, {31, 3}, {65, 5}};
    for (auto [w, h] : sizes) {
        for (int round = 0; round < 4; ++round) {
            PassImages a(w, h);
            for (int i = 0; i < w * h; ++i) {
                a.work[i] = static_cast<std::uint8_t>(random.below(256));
                // Round 0 spreads the background over its whole range; later rounds keep it near
                // the pixel, where small deviations and both signs occur. The clamp matters: a
                // negative value would wrap in 16 bits, and 255 * 256 + 128 would round to 256,
                // which no byte holds.
                a.background[i] = static_cast<std::uint16_t>(
                    round == 0
                        ? random.below(255 * 256 + 1)
                        : std::clamp(256 * a.work[i] + random.noise(12 * 256), 0, 255 * 256));
                // Masked pixels keep their random background here instead of 255 * 256, so the
                // passes must also agree where a masked pixel is brighter than its background.
                a.mask[i] = random.below(20) == 0 ? 0 : 255;
                // Round 3 uses fractional levels from 0.87 to 3.86, the other rounds whole levels
                // from 1 to 255.
                a.level[i] = round == 3 ? 0.87f + 0.01f * static_cast<float>(random.below(300))
                                        : 1.0f + static_cast<float>(random.below(255));
                // The values run up to 16321² - 1, just past 16320², the largest square in the
                // table, so steps go both up and down.
                a.accumulator[i] = random.next() % (16321u * 16321u);
            }
            if (h > 2) a.skipped[h / 2] = 1;
            std::vector<std::uint32_t> backup_a(w * h, 1), backup_b(w * h, 2);
            // The copy has to be taken before either pass runs, since both change their images in
            // place.
            PassImages b = a;
            const std::vector<std::uint32_t> before = a.accumulator;
            // The thresholds are 0.5, -1, 1.5 and 2. At -1 even a ratio of 0 lies above the
            // threshold.
            const float t = round == 1 ? -1.0f : 0.5f + 0.5f * round;
            Candidate ca[max_candidates], cb[max_candidates];
            PixelPassResult ra, rb;
            PixelPassImages va = a.view(round != 2), vb = b.view(round != 2);
            va.backup = backup_a.data();
            // The backup is optional: in round 0 the vector pass gets none, and backup_b is then
            // not compared.
            vb.backup = round == 0 ? nullptr : backup_b.data();
            pixel_pass_reference(va, *tables, t, ca, ra);
            pixel_pass(vb, *tables, t, cb, rb);
            SCOPED_TRACE(testing::Message() << w << "x" << h << " round " << round);
            EXPECT_EQ(a.background, b.background);
            EXPECT_EQ(a.background_bytes, b.background_bytes);
            EXPECT_EQ(a.accumulator, b.accumulator);
            EXPECT_EQ(a.difference, b.difference);
            // The backup holds the accumulator as it was before the step, for the whole frame,
            // masked pixels and the skipped row included.
            EXPECT_EQ(backup_a, before);
            if (round != 0) {
                EXPECT_EQ(backup_b, before);
            }
            // Compares the bits, so that 0.0 and -0.0 count as different, which a float comparison
            // would let through.
            EXPECT_EQ(std::memcmp(a.snr.data(), b.snr.data(), sizeof(float) * w * h), 0);
            EXPECT_EQ(ra.largest_ratio, rb.largest_ratio);
            EXPECT_EQ(ra.largest_pixel, rb.largest_pixel);
            // Stops here on a mismatch, because the loop below relies on one count for both lists;
            // entries past the count are not compared.
            ASSERT_EQ(ra.candidate_count, rb.candidate_count);
            for (int k = 0; k < ra.candidate_count; ++k) {
                EXPECT_EQ(ca[k].pixel, cb[k].pixel);
                EXPECT_EQ(ca[k].x, cb[k].x);
                EXPECT_EQ(ca[k].y, cb[k].y);
            }
        }
    }
}

// The difference and region images are written only in the rows the windows take in this frame,
// whatever they held before: there the difference of the whole pass (0 where a pixel is not above
// its background or its row is skipped) and the region image of the ratio image; every other
// output is that of the whole pass.
TEST_F(PixelPass, TheWindowsPicturesOnlyInTheirRows) {
    Random random(777);
    PassImages whole(65, 7);
    for (int i = 0; i < 65 * 7; ++i) {
        whole.work[i] = static_cast<std::uint8_t>(random.below(256));
        whole.background[i] = static_cast<std::uint16_t>(random.below(255 * 256 + 1));
    }
    // The skipped row lies inside the rows 2 to 4 taken below, so its old 77 must be overwritten
    // there and not just left.
    whole.skipped[3] = 1;
    for (const float threshold : {0.5f, -1.0f}) {
        SCOPED_TRACE(threshold);
        PassImages plain = whole, vector = whole;
        std::fill(plain.difference.begin(), plain.difference.end(), 77);
        std::fill(vector.difference.begin(), vector.difference.end(), 77);
        // A region image holds only 0 or 255, so a 77 that survives proves the pixel was not
        // written.
        std::vector<std::uint8_t> region_plain(65 * 7, 77), region_vector(65 * 7, 77);
        PassImages reference = whole;
        Candidate c[max_candidates];
        PixelPassResult r;
        pixel_pass_reference(reference.view(), *tables, threshold, c, r);
        std::vector<std::uint8_t> region(65 * 7);
        // Built from the ratios of the whole pass, so it has to follow that pass. At threshold -1
        // a ratio of 0 is marked 255 as well.
        build_region_image(reference.snr.data(), 65 * 7, threshold, region.data());
        PixelPassImages vp = plain.view(), vv = vector.view();
        vp.region = region_plain.data();
        vv.region = region_vector.data();
        vp.picture_first_row = vv.picture_first_row = 2;
        // The end row is exclusive: rows 2, 3 and 4 are written, which are pixels 130 to 324.
        vp.picture_end_row = vv.picture_end_row = 5;
        pixel_pass_reference(vp, *tables, threshold, c, r);
        pixel_pass(vv, *tables, threshold, c, r);
        for (const auto& [band, band_region] :
             {std::pair<const PassImages*, const std::vector<std::uint8_t>*>{&plain, &region_plain},
              std::pair<const PassImages*, const std::vector<std::uint8_t>*>{&vector,
                                                                             &region_vector}}) {
            // Background and accumulator are compared over the full frame, as the rows outside the
            // band must still learn.
            EXPECT_EQ(band->background, reference.background);
            EXPECT_EQ(band->accumulator, reference.accumulator);
            for (int i = 0; i < 65 * 7; ++i) {
                const int y = i / 65;
                const bool in_band = y >= 2 && y < 5;
                // Row 3 is the skipped one; its 0 is stated outright and does not lean on what the
                // whole pass left there.
                const int difference = y == 3 ? 0 : reference.difference[i];
                ASSERT_EQ(band->difference[i], in_band ? difference : 77) << i;
                ASSERT_EQ((*band_region)[i], in_band ? region[i] : 77) << i;
            }
        }
    }
}

TEST(RegionImage, MarksRatiosAboveTheCandidateThreshold) {
    // The second ratio equals the threshold exactly and stays 0: the comparison is strict.
    const float snr[] = {0.0f, 0.8f, 0.81f, 3.0f};
    std::uint8_t region[4];
    build_region_image(snr, 4, 0.8f, region);
    EXPECT_EQ(region[0], 0);
    EXPECT_EQ(region[1], 0);
    EXPECT_EQ(region[2], 255);
    EXPECT_EQ(region[3], 255);
}

} // namespace
