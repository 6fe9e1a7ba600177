// Recognition of one digit of a video time stamp: a 20 x 20 pixel patch is matched against ten
// built-in 16 x 16 digit templates, weighting each pixel by how well it separates the digits.
#pragma once

#include <cstdint>

namespace stelor::time {

inline constexpr int digit_template_size = 16;
inline constexpr int digit_patch_size = 20;
inline constexpr int digit_patch_pixels = digit_patch_size * digit_patch_size;

// The ten digit templates, one 16-bit word per row, most significant bit the leftmost pixel.
extern const std::uint16_t digit_templates[10][digit_template_size];

struct DigitClassifier {
    // Pixel weights, summing to 256.
    float weights[digit_template_size][digit_template_size] = {};
    // Per row: summed weights of the pixels marked in a byte of a row difference; `high` covers
    // columns 0..7 (bit 7 = column 0), `low` columns 8..15.
    float table_high[digit_template_size][256] = {};
    float table_low[digit_template_size][256] = {};
};

// Result of matching one patch.
struct DigitMatch {
    int digit = 0;
    float quality = 0.0f;  // best score / 256, 1.0 for a perfect match
    int row_offset = 0;    // -2..2, positive: the digit sits lower than the centre position
    int column_offset = 0; // -2..2, positive: the digit sits further right
    bool outer_ring = false;
};

// Builds the pixel weights and the row lookup tables: each of the 45 template pairs spreads the
// weight 256/45 evenly over the pixels in which the two templates differ.
void build_digit_classifier(DigitClassifier& c);

// Recognises the digit in a 20 x 20 patch (row-major bytes). The patch is thresholded at
// min + (max - min)/4 of rows 3..16; the centre position is tried first, then its eight
// neighbours, and the outer ring only when a neighbour improved on the centre.
DigitMatch recognise_digit(const DigitClassifier& c, const std::uint8_t* patch);

} // namespace stelor::time
