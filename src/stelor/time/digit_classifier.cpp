/*
 * Matches a thresholded patch against ten bit templates by weighted pixel differences.
 * build_digit_classifier derives the weights from the templates and sums them into per-byte
 * tables; it must run first, since with tables still zero each template would score a full 256.
 * recognise_digit packs the patch into one word per row and lets try_position compare templates at
 * shifted positions, carrying the best score from one call to the next.
 */
#include "stelor/time/digit_classifier.h"

namespace stelor::time {

// The weights are computed from these rows, so an edit here takes effect through
// build_digit_classifier. Two identical templates would leave the weights summing to less than
// 256.
const std::uint16_t digit_templates[10][digit_template_size] = {
    {0x0000, 0x0FF8, 0x3FFE, 0x7C1F, 0x7007, 0x703F, 0x70FF, 0x71E7, 0x73C7, 0x7F87, 0x7E07, 0x7007,
     0x7C1F, 0x3FFE, 0x0FF8, 0x0000},
    {0x0000, 0x01C0, 0x01C0, 0x0FC0, 0x0FC0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0, 0x01C0,
     0x01C0, 0x01C0, 0x01C0, 0x0000},
    {0x0000, 0x0FF8, 0x3FFE, 0x7C1F, 0x7007, 0x0007, 0x001F, 0x0FFE, 0x3FF8, 0x7C00, 0x7000, 0x7000,
     0x7000, 0x7FFF, 0x7FFF, 0x0000},
    {0x0000, 0x0FF8, 0x3FFE, 0x7C1F, 0x7007, 0x0007, 0x001F, 0x01FC, 0x01FC, 0x001F, 0x0007, 0x7007,
     0x7C1F, 0x3FFE, 0x0FF8, 0x0000},
    {0x0000, 0x01F8, 0x07F8, 0x0FB8, 0x3E38, 0x7C38, 0x7038, 0x7038, 0x7038, 0x7FFF, 0x7FFF, 0x0038,
     0x0038, 0x0038, 0x0038, 0x0000},
    {0x0000, 0x7FFF, 0x7FFF, 0x7000, 0x7000, 0x7FF8, 0x7FFE, 0x001F, 0x0007, 0x0007, 0x0007, 0x7007,
     0x7C1F, 0x3FFE, 0x0FF8, 0x0000},
    {0x0000, 0x0FF8, 0x3FFE, 0x7C1F, 0x7007, 0x7000, 0x7000, 0x7FF8, 0x7FFE, 0x701F, 0x7007, 0x7007,
     0x7C1F, 0x3FFE, 0x0FF8, 0x0000},
    {0x0000, 0x7FFF, 0x7FFF, 0x7007, 0x7007, 0x0007, 0x001F, 0x003E, 0x00F8, 0x01F0, 0x01C0, 0x01C0,
     0x01C0, 0x01C0, 0x01C0, 0x0000},
    {0x0000, 0x0FF8, 0x3FFE, 0x7C1F, 0x7007, 0x7007, 0x7C1F, 0x1FFC, 0x1FFC, 0x7C1F, 0x7007, 0x7007,
     0x7C1F, 0x3FFE, 0x0FF8, 0x0000},
    {0x0000, 0x0FF8, 0x3FFE, 0x7C1F, 0x7007, 0x7007, 0x7C07, 0x3FFF, 0x0FFF, 0x0007, 0x0007, 0x7007,
     0x7C1F, 0x3FFE, 0x0FF8, 0x0000},
};

namespace {

// A 16-pixel template has 4 pixels of play in a 20-pixel patch, so 2 on each side is the centre
// and rows and shifts run from 0 to 4.
constexpr int centre_row = 2;
constexpr int centre_shift = 2;

bool template_pixel(int digit, int row, int column) {
    return (digit_templates[digit][row] >> (15 - column)) & 1u;
}

// Tries every digit at one position; replaces the best only with a strictly higher score.
// Returns true when the best changed.
bool try_position(const DigitClassifier& c, const std::uint32_t* words, int row, int shift,
                  float& best_score, DigitMatch& best) {
    bool improved = false;
    for (int digit = 0; digit < 10; ++digit) {
        const std::uint16_t* rows = digit_templates[digit];
        // Starts at the full weight and loses the weight of each differing pixel. Since weights
        // are never negative, a score below the best cannot recover and the template is dropped
        // early.
        float score = 256.0f;
        int r = 0;
        for (; r < digit_template_size; ++r) {
            // A patch word has 20 bits with the leftmost pixel at bit 19; shift 2 with the mask
            // leaves columns 2..17.
            const std::uint32_t diff = ((words[row + r] >> shift) & 0xFFFFu) ^ rows[r];
            score -= c.table_high[r][diff >> 8] + c.table_low[r][diff & 0xFFu];
            if (score < best_score) break;
        }
        // r reaches the full size only if no row broke off. On a tie the earlier digit or position
        // stays.
        if (r == digit_template_size && score > best_score) {
            best_score = score;
            best.digit = digit;
            best.row_offset = row - centre_row;
            // A smaller shift looks further right: shift 1 covers columns 3..18 and gives offset
            // +1.
            best.column_offset = centre_shift - shift;
            improved = true;
        }
    }
    return improved;
}

} // namespace

void build_digit_classifier(DigitClassifier& c) {
    double weights[digit_template_size][digit_template_size] = {};
    for (int i = 0; i < 10; ++i) {
        for (int j = i + 1; j < 10; ++j) {
            int differing = 0;
            for (int r = 0; r < digit_template_size; ++r) {
                differing += __builtin_popcount(digit_templates[i][r] ^ digit_templates[j][r]);
            }
            // Identical templates would divide by zero below.
            if (differing == 0) continue;
            // Pairs that differ in few pixels give each of them more weight: 40 differing pixels
            // get about 0.142 each, 80 only half of that.
            const double share = (256.0 / 45.0) / differing;
            for (int r = 0; r < digit_template_size; ++r) {
                for (int col = 0; col < digit_template_size; ++col) {
                    if (template_pixel(i, r, col) != template_pixel(j, r, col)) {
                        weights[r][col] += share;
                    }
                }
            }
        }
    }
    for (int r = 0; r < digit_template_size; ++r) {
        for (int col = 0; col < digit_template_size; ++col) {
            c.weights[r][col] = static_cast<float>(weights[r][col]);
        }
        // Precomputes the sum for each byte value, so matching needs two lookups per row instead
        // of 16 tests. For b = 0xA0, `high` adds columns 0 and 2 and `low` columns 8 and 10.
        for (int b = 0; b < 256; ++b) {
            float high = 0.0f;
            float low = 0.0f;
            for (int bit = 0; bit < 8; ++bit) {
                if (b & (0x80 >> bit)) {
                    high += c.weights[r][bit];
                    low += c.weights[r][8 + bit];
                }
            }
            c.table_high[r][b] = high;
            c.table_low[r][b] = low;
        }
    }
}

DigitMatch recognise_digit(const DigitClassifier& c, const std::uint8_t* patch) {
    int lo = 255;
    int hi = 0;
    for (int y = 3; y <= 16; ++y) {
        const std::uint8_t* row = patch + y * digit_patch_size;
        for (int x = 0; x < digit_patch_size; ++x) {
            if (row[x] < lo) lo = row[x];
            if (row[x] > hi) hi = row[x];
        }
    }
    // With lo 40 and hi 200 the threshold is 80. If rows 3..16 are all one value it equals that
    // value, and the strict comparison below leaves those rows without a set bit.
    const int threshold = lo + (hi - lo) / 4;

    std::uint32_t words[digit_patch_size];
    for (int y = 0; y < digit_patch_size; ++y) {
        const std::uint8_t* row = patch + y * digit_patch_size;
        std::uint32_t w = 0;
        for (int x = 0; x < digit_patch_size; ++x) {
            w = (w << 1) | (row[x] > threshold ? 1u : 0u);
        }
        words[y] = w;
    }

    DigitMatch best;
    // Only scores above 0 count; if none is reached, the result stays digit 0 with quality 0.
    float best_score = 0.0f;
    try_position(c, words, centre_row, centre_shift, best_score, best);
    bool neighbour_improved = false;
    for (int row = 1; row <= 3; ++row) {
        for (int shift = 1; shift <= 3; ++shift) {
            if (row == centre_row && shift == centre_shift) continue;
            // The |= evaluates each call even after an improvement, so all eight neighbours are
            // tried.
            neighbour_improved |= try_position(c, words, row, shift, best_score, best);
        }
    }
    if (neighbour_improved) {
        for (int row = 0; row <= 4; ++row) {
            for (int shift = 0; shift <= 4; ++shift) {
                // Skips the inner nine positions, which have been tried already, leaving the 16 on
                // the border.
                if (row != 0 && row != 4 && shift != 0 && shift != 4) continue;
                try_position(c, words, row, shift, best_score, best);
            }
        }
    }
    best.quality = best_score / 256.0f;
    best.outer_ring = best.row_offset < -1 || best.row_offset > 1 || best.column_offset < -1 ||
                      best.column_offset > 1;
    return best;
}

} // namespace stelor::time
