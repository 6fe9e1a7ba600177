// The nearest known key to a word that is none: a misspelt key ("VidoeInput") is shown with the
// key it most likely means.
#pragma once

#include <cstddef>

namespace stelor::config {

// Edit distance (insertions, deletions, substitutions, a swap of two neighbouring letters),
// ignoring case, between a and b; at most `limit` + 1 (larger distances are cut there).
int key_distance(const char* a, const char* b, int limit);

// The known key nearest to `word` within a distance of a third of the word's length (at least 1,
// at most 3), or nullptr when none is that near. Ties go to the first in the key table.
const char* nearest_key(const char* word);

} // namespace stelor::config
