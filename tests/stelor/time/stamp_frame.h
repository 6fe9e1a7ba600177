// Frames with a video time stamp drawn from the digit templates, for the video clock tests.
#pragma once

#include "common/core/grey_view.h"
#include "stelor/time/digit_classifier.h"
#include "stelor/time/time_settings.h"

#include <cstdint>
#include <vector>

namespace stelor::time::testing {

// Digit positions of the test stamp: date YY MM DD on one row, time hh mm ss f1 f2 below it.
inline void set_stamp_positions(TimeSettings& s, int x0 = 60, int y0 = 200) {
    for (int i = 0; i < 6; ++i) {
        s.video_clock_x_position[i] = x0 + i * 22 + (i / 2) * 8;
        s.video_clock_y_position[i] = y0;
    }
    for (int i = 0; i < 8; ++i) {
        s.video_clock_x_position[6 + i] = x0 + i * 22 + (i / 2) * 8;
        s.video_clock_y_position[6 + i] = y0 + 30;
    }
}

class StampFrame {
  public:
    explicit StampFrame(int width = 384, int height = 288, int scale = 1)
        : scale_(scale), pixels_(static_cast<std::size_t>(width * scale) * height * scale) {
        view_ = {pixels_.data(), width * scale, height * scale, width * scale};
    }

    const core::GreyView& view() const { return view_; }

    // Fills the frame with a dark background plus noise of +-noise grey levels.
    void clear(int background = 30, int noise = 15) {
        for (auto& p : pixels_) p = static_cast<std::uint8_t>(background + jitter(noise));
    }

    // Draws one template digit into the patch at working-size position (x, y), shifted by
    // (dx, dy) from the centre of the patch.
    void draw_digit(int digit, int x, int y, int dx = 0, int dy = 0, int foreground = 220,
                    int noise = 15) {
        for (int r = 0; r < digit_template_size; ++r) {
            for (int c = 0; c < digit_template_size; ++c) {
                if (!((digit_templates[digit][r] >> (15 - c)) & 1u)) continue;
                const int px = x + 2 + dx + c;
                const int py = y + 2 + dy + r;
                if (!view_.contains(px * scale_, py * scale_)) continue;
                for (int sy = 0; sy < scale_; ++sy) {
                    for (int sx = 0; sx < scale_; ++sx) {
                        view_.row(py * scale_ + sy)[px * scale_ + sx] =
                            static_cast<std::uint8_t>(foreground + jitter(noise));
                    }
                }
            }
        }
    }

    // Fills the 20 x 20 patch at (x, y) with the plain background.
    void wipe(int x, int y, int background = 30) {
        for (int r = 0; r < 20; ++r) {
            for (int c = 0; c < 20; ++c) {
                for (int sy = 0; sy < scale_; ++sy) {
                    for (int sx = 0; sx < scale_; ++sx) {
                        view_.row((y + r) * scale_ + sy)[(x + c) * scale_ + sx] =
                            static_cast<std::uint8_t>(background);
                    }
                }
            }
        }
    }

    // Inverts `count` pseudo-random pixels inside the patch at (x, y).
    void speckle(int x, int y, int count) {
        for (int i = 0; i < count; ++i) {
            const int px = x + static_cast<int>(next() % 20);
            const int py = y + 3 + static_cast<int>(next() % 14);
            std::uint8_t& p = view_.row(py * scale_)[px * scale_];
            p = p > 128 ? 30 : 220;
        }
    }

    // Draws a whole stamp: the twelve date and time digits and the two fraction digits, each
    // shifted by (dx, dy) from the given positions.
    void draw_stamp(const TimeSettings& s, int yy, int mo, int dd, int hh, int mi, int ss, int f1,
                    int f2, int dx = 0, int dy = 0) {
        const int digits[14] = {yy / 10, yy % 10, mo / 10, mo % 10, dd / 10, dd % 10, hh / 10,
                                hh % 10, mi / 10, mi % 10, ss / 10, ss % 10, f1,      f2};
        for (int i = 0; i < 14; ++i) {
            draw_digit(digits[i], s.video_clock_x_position[i], s.video_clock_y_position[i], dx, dy);
        }
    }

  private:
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int jitter(int noise) {
        if (noise == 0) return 0;
        return static_cast<int>(next() % static_cast<std::uint32_t>(2 * noise + 1)) - noise;
    }

    int scale_;
    std::vector<std::uint8_t> pixels_;
    core::GreyView view_;
    std::uint32_t state_ = 12345u;
};

} // namespace stelor::time::testing
