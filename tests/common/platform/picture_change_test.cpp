// The comparison of a decoded picture with the one before: bit-identical pictures, and the frame
// change test of an analogue grabber at full resolution (and why it is not made after scaling).
#include "common/platform/picture_change.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/platform/capture_standard.h"

namespace {

using platform::picture_changed;
using platform::picture_identical;

TEST(PictureChange, FiftyPixelsAboveTwoGreyLevels) {
    std::vector<std::uint8_t> a(1000, 100), b(1000, 100);
    for (int i = 0; i < 49; ++i) b[i * 7] = 103;
    EXPECT_FALSE(picture_changed(b.data(), 100, a.data(), 100, 100, 10));
    b[999] = 97; // a darker pixel counts too
    EXPECT_TRUE(picture_changed(b.data(), 100, a.data(), 100, 100, 10));
    std::vector<std::uint8_t> c(1000, 102); // differences of 2 never count
    EXPECT_FALSE(picture_changed(c.data(), 100, a.data(), 100, 100, 10));
}

TEST(PictureChange, RowsFollowTheirStrides) {
    // A 40 x 5 picture inside rows of 64 bytes, whose padding differs everywhere.
    std::vector<std::uint8_t> padded(64 * 5, 0), tight(40 * 5, 50);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 64; ++x) padded[y * 64 + x] = x < 40 ? 50 : 200;
    }
    EXPECT_TRUE(picture_identical(padded.data(), 64, tight.data(), 40, 40, 5));
    EXPECT_FALSE(picture_changed(padded.data(), 64, tight.data(), 40, 40, 5));
    padded[4 * 64 + 39] = 51; // the last byte of the last row
    EXPECT_FALSE(picture_identical(padded.data(), 64, tight.data(), 40, 40, 5));
    for (int x = 0; x < 40; ++x) padded[3 * 64 + x] = 60;
    for (int x = 0; x < 10; ++x) padded[4 * 64 + x] = 40;
    EXPECT_TRUE(picture_changed(padded.data(), 64, tight.data(), 40, 40, 5));
}

// Two pictures of a flat sky at grey 40, 720 x 576: a live camera's with Gaussian noise of sigma
// grey levels each, or (`still`) a still picture (noise 3) digitised twice with sigma of converter
// noise.
struct PicturePair {
    std::vector<std::uint8_t> first, second;
};

PicturePair sky_pair(double sigma, bool still, unsigned seed) {
    constexpr int size = 720 * 576;
    std::mt19937 random(seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    PicturePair p{std::vector<std::uint8_t>(size), std::vector<std::uint8_t>(size)};
    for (int i = 0; i < size; ++i) {
        const double picture = still ? std::round(40.0 + 3.0 * unit(random)) : 40.0;
        p.first[i] = static_cast<std::uint8_t>(std::lround(picture + sigma * unit(random)));
        p.second[i] = static_cast<std::uint8_t>(std::lround(picture + sigma * unit(random)));
    }
    return p;
}

// The picture averaged over 2 x 2 pixels (360 x 288), as a scaling to the grab size does.
std::vector<std::uint8_t> averaged(const std::vector<std::uint8_t>& p) {
    std::vector<std::uint8_t> out(360 * 288);
    for (int y = 0; y < 288; ++y) {
        for (int x = 0; x < 360; ++x) {
            const int s = p[(2 * y) * 720 + 2 * x] + p[(2 * y) * 720 + 2 * x + 1] +
                          p[(2 * y + 1) * 720 + 2 * x] + p[(2 * y + 1) * 720 + 2 * x + 1];
            out[y * 360 + x] = static_cast<std::uint8_t>((s + 2) / 4);
        }
    }
    return out;
}

TEST(PictureChange, HoldsForALowNoiseCameraAtFullResolution) {
    const struct {
        double sigma;
        bool still;
        bool changed;      // at 720 x 576
        bool when_reduced; // averaged to half the size
    } cases[] = {
        {0.6, false, true, false}, // a clean camera: live at full size, "still" once averaged
        {0.8, false, true, false},
        {3.0, false, true, true},  // the noisy cameras the test was made for
        {0.3, true, false, false}, // a still picture digitised again: converter noise only
    };
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const PicturePair p = sky_pair(c.sigma, c.still, seed);
            EXPECT_EQ(picture_changed(p.second.data(), 720, p.first.data(), 720, 720, 576),
                      c.changed)
                << "noise " << c.sigma << " seed " << seed;
            const std::vector<std::uint8_t> a = averaged(p.first), b = averaged(p.second);
            EXPECT_EQ(picture_changed(b.data(), 360, a.data(), 360, 360, 288), c.when_reduced)
                << "noise " << c.sigma << " averaged, seed " << seed;
            EXPECT_FALSE(picture_identical(p.second.data(), 720, p.first.data(), 720, 720, 576));
        }
    }
}

TEST(CaptureStandard, OnlyAVideoDeviceWithAnAnalogueInputHasOne) {
    EXPECT_FALSE(platform::capture_has_analogue_standard("/dev/null"));
    EXPECT_FALSE(platform::capture_has_analogue_standard("/no/such/video9"));
}

} // namespace
