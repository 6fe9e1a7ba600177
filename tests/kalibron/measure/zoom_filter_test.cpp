// The zoom window's sampling, contrast and crosshair, and the high-pass filter.
#include "kalibron/measure/high_pass.h"
#include "kalibron/measure/zoom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(Zoom, BilinearSampleKeepsInsideAtTheLastColumnAndRow) {
    // An image buffer of exactly W x H bytes: a neighbour beyond the last column or row would be
    // read from outside it.
    const int w = 5, h = 4;
    auto pixels = std::make_unique<std::uint8_t[]>(w * h);
    for (int i = 0; i < w * h; ++i) pixels[i] = static_cast<std::uint8_t>(10 * i);
    const core::GreyView image{pixels.get(), w, h, w};
    EXPECT_DOUBLE_EQ(kalibron::measure::bilinear_sample(image, w - 1, h - 1), pixels[w * h - 1]);
    EXPECT_DOUBLE_EQ(kalibron::measure::bilinear_sample(image, w - 1, 1.5),
                     (pixels[w + 4] + pixels[2 * w + 4]) / 2.0);
    EXPECT_DOUBLE_EQ(kalibron::measure::bilinear_sample(image, 1.25, 0), 0.75 * 10 + 0.25 * 20);
}

TEST(Zoom, ContrastNearOneLeavesValuesAndTheCrosshairStands) {
    const int w = 60, h = 50;
    std::vector<std::uint8_t> pixels(w * h, 40);
    pixels[25 * w + 30] = 200;
    std::vector<std::uint8_t> zoom(80 * 80, 1);
    const core::GreyView image{pixels.data(), w, h, w}, out{zoom.data(), 80, 80, 80};
    double contrast = 1.05;
    kalibron::measure::draw_zoom(image, 30.0f, 25.0f, 0, true, contrast, out);
    EXPECT_EQ(contrast, 1.0);
    EXPECT_EQ(zoom[40 * 80 + 40], 200); // the sample at the star, unchanged
    EXPECT_EQ(zoom[42 * 80 + 40], static_cast<int>(0.5 * 200 + 0.5 * 40)); // half a pixel down
    EXPECT_EQ(zoom[40 * 80 + 10], 255); // crosshair outside the centre square
    EXPECT_EQ(zoom[10 * 80 + 40], 255);
    EXPECT_EQ(zoom[38 * 80 + 40], static_cast<int>(0.5 * 40 + 0.5 * 200)); // gap around the centre
    // Near the corner the samples outside the image are 0; a stretch about the median of 40.
    contrast = 2.0;
    kalibron::measure::draw_zoom(image, 2.0f, 2.0f, 0, false, contrast, out);
    EXPECT_EQ(zoom[0], 0);
    EXPECT_EQ(zoom[79 * 80 + 79], 40);
    pixels[5 * w + 5] = 60;
    kalibron::measure::draw_zoom(image, 5.0f, 5.0f, 0, false, contrast, out);
    EXPECT_EQ(zoom[40 * 80 + 40], 80); // 40 + 2 (60 - 40)
    EXPECT_EQ(kalibron::measure::median_level(image, 5, 5), 40);
}

TEST(HighPass, FlatStaysFlatStarsSharpenAndInversion) {
    const int w = 40, h = 30;
    std::vector<std::uint8_t> raw(w * h, 50), out(w * h, 0);
    const core::GreyView r{raw.data(), w, h, w}, o{out.data(), w, h, w};
    kalibron::measure::high_pass(r, o, 1.3, 0.3, 0);
    for (std::uint8_t v : out) EXPECT_EQ(v, 50); // the taps add up to 1
    raw[15 * w + 20] = 150;
    kalibron::measure::high_pass(r, o, 1.3, 0.3, 0);
    EXPECT_GT(out[15 * w + 20], 150);                  // the star is lifted
    EXPECT_LT(out[15 * w + 22], 50 + 1);               // its negative ring
    kalibron::measure::high_pass(r, o, 1.3, 0.0, 255); // no power: the raw copy, inverted
    EXPECT_EQ(out[15 * w + 20], 255 - 150);
    EXPECT_EQ(out[0], 255 - 50);
}

} // namespace
