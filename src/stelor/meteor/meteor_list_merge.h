// Merging the rows of a night's meteors.csv with rows rebuilt from its data files: a row the
// file holds is never lost, and a rebuilt row is added only for a meteor the file lacks.
#pragma once

#include <string>
#include <vector>

namespace stelor::meteor {

// The merged list: the header row, the rows of `live_text` as they are written (its lines that
// are no rows of the list are left out), and each of the `rebuilt` rows for which no row of the
// live text (not matched by an earlier rebuilt row) has the same number of frames and a begin
// within half a second; all rows in the order of their begin (a rebuilt row after a live one of
// the same begin). `kept` and `added` count the rows of both kinds.
std::string merge_meteor_list(const std::string& live_text, const std::vector<std::string>& rebuilt,
                              int& kept, int& added);

} // namespace stelor::meteor
