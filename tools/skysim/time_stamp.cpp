/*
 * Splits a date and time of day into fourteen digits and paints fourteen digits into a grey frame.
 * The digit array is the only link between the two steps: the first fills it, the second reads it
 * with one position per digit.
 */
#include "skysim/time_stamp.h"

#include <cmath>

namespace skysim {

void stamp_digits(int year, int month, int day, double seconds_of_day, int digits[14]) {
    const int whole = static_cast<int>(std::floor(seconds_of_day));
    // The last two digits count fifths and fiftieths of a second, after adding the 0.02 that the
    // reading rule subtracts. For .50 the sum is .52, giving 2 and 6, and 2/5 + 6/50 - 0.02 = .50.
    const double fraction = seconds_of_day - whole + 0.02;
    const int h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    int f1 = static_cast<int>(std::floor(fraction * 5.0 + 1e-9));
    if (f1 > 4) f1 = 4;
    int f2 = static_cast<int>(std::lround((fraction - f1 / 5.0) * 50.0));
    if (f2 > 9) f2 = 9;
    if (f2 < 0) f2 = 0;
    const int values[7] = {year % 100, month, day, h, m, s, 0};
    for (int i = 0; i < 6; ++i) {
        digits[2 * i] = values[i] / 10 % 10;
        digits[2 * i + 1] = values[i] % 10;
    }
    digits[12] = f1;
    digits[13] = f2;
}

void draw_stamp(uint8_t* frame, int grab_width, int grab_height, int grab_scale, const int* x_px,
                const int* y_px, const int* digits, uint8_t level) {
    constexpr uint8_t kCell = 8;
    auto put = [&](int wx, int wy, uint8_t v) {
        // Clipping is per frame pixel, so a cell partly outside keeps its inner part.
        for (int dy = 0; dy < grab_scale; ++dy) {
            const int gy = wy * grab_scale + dy;
            if (gy < 0 || gy >= grab_height) continue;
            for (int dx = 0; dx < grab_scale; ++dx) {
                const int gx = wx * grab_scale + dx;
                if (gx < 0 || gx >= grab_width) continue;
                frame[static_cast<size_t>(gy) * grab_width + gx] = v;
            }
        }
    };
    // Dark cells first, then the digits, so that cells closer than 20 pixels keep every digit.
    for (int d = 0; d < 14; ++d)
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) put(x_px[d] + c, y_px[d] + r, kCell);
    for (int d = 0; d < 14; ++d) {
        // Values outside 0..9 are drawn as 0, keeping the table index in range.
        const int digit = digits[d] < 0 || digits[d] > 9 ? 0 : digits[d];
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if ((kDigitRows[digit][r] >> (15 - c)) & 1)
                    put(x_px[d] + 2 + c, y_px[d] + 2 + r, level);
    }
}

} // namespace skysim
