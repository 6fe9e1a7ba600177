// Undoing detections: stars and meteors must not raise the noise estimate, so the accumulator
// blocks around the candidates that belong to them are restored from the copy taken before the
// pixel pass.
#pragma once

#include <cstdint>

#include "stelor/detect/candidate.h"
#include "stelor/detect/sensitivity.h"

namespace stelor::detect {

// Copies the backup over the accumulator in the 3 x 3 block around (x, y): rows max(0, floor(y -
// 1)) to min(H, floor(y + 2)) and columns alike, both ends exclusive.
void restore_block(const std::uint32_t* backup, std::uint32_t* accumulator, int width, int height,
                   float x, float y);

// For each candidate that belongs to a region of interest or is static (the first moving -
// rejected entries and every entry not marked moving) restores its block; each other (rejected
// moving) candidate counts a noise hit at its pixel.
void undo_detections(const Candidate* candidates, int count, int moving, int rejected,
                     const std::uint32_t* backup, std::uint32_t* accumulator, int width, int height,
                     SensitivityCounts& sensitivity);

} // namespace stelor::detect
