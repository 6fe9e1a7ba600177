/*
 * Finds the known key that a misspelt word comes closest to. nearest_key derives a limit from the
 * word's length and asks key_distance for the distance to each key in the table, which gives up
 * early on hopeless pairs. Texts are compared up to 64 characters.
 */
#include "stelor/config/key_suggestion.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "stelor/config/config_keys.h"

namespace stelor::config {

namespace {

constexpr std::size_t longest_key = 64;

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

int key_distance(const char* a, const char* b, int limit) {
    const std::size_t n = std::min(std::strlen(a), longest_key);
    const std::size_t m = std::min(std::strlen(b), longest_key);
    const int gap = static_cast<int>(n > m ? n - m : m - n);
    // Each extra character costs at least one insertion or deletion, so the length difference
    // alone can rule a pair out.
    if (gap > limit) return limit + 1;
    // Three rows of the optimal string alignment table.
    int before[longest_key + 1], previous[longest_key + 1], current[longest_key + 1];
    for (std::size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                best = std::min(best, before[j - 2] + 1);
            current[j] = best;
        }
        // previous has to move to before first, as the next copy overwrites it.
        std::copy(previous, previous + m + 1, before);
        std::copy(current, current + m + 1, previous);
    }
    return std::min(previous[m], limit + 1);
}

const char* nearest_key(const char* word) {
    const int length = static_cast<int>(std::strlen(word));
    // Ten letters give a limit of 3, two letters 1 and twelve letters still 3.
    const int limit = std::clamp(length / 3, 1, 3);
    const KeyInfo* keys = config_keys();
    const char* best = nullptr;
    // Starts at the value key_distance returns for anything too far, so with the strict comparison
    // below such keys never win.
    int best_distance = limit + 1;
    for (int i = 0; i < config_key_count(); ++i) {
        const int d = key_distance(word, keys[i].name, limit);
        if (d < best_distance) {
            best = keys[i].name;
            best_distance = d;
        }
    }
    return best;
}

} // namespace stelor::config
