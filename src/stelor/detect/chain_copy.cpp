/*
 * Brings a second detection chain to the state of a first one. The pixel buffers are copied by
 * content into memory the target already owns, and the smaller state is assigned member by member.
 * The pipeline state and the detection state are copied by separate calls, and both are needed for
 * the two chains to go on alike.
 */
#include "stelor/detect/chain_copy.h"

#include <cstring>

namespace stelor::detect {

namespace {

// Does nothing when either side has no buffer, so optional buffers need no test at the call. The
// target must hold at least count elements.
template <typename T> void copy_buffer(Buffer<T>& to, const Buffer<T>& from, std::size_t count) {
    if (to && from) std::memcpy(to.get(), from.get(), count * sizeof(T));
}

} // namespace

void copy_pipeline_state(PipelineState& to, const PipelineState& from) {
    const std::size_t n =
        static_cast<std::size_t>(from.width) * static_cast<std::size_t>(from.height);
    copy_buffer(to.mean_background, from.mean_background, n);
    copy_buffer(to.fine_background, from.fine_background, n);
    copy_buffer(to.noise_level, from.noise_level, n);
    copy_buffer(to.input_mask, from.input_mask, n);
    copy_buffer(to.difference, from.difference, n);
    copy_buffer(to.region, from.region, n);
    copy_buffer(to.flat_field, from.flat_field, n);
    copy_buffer(to.sensitivity_image, from.sensitivity_image, n);
    // One entry per row, not per pixel, hence the height alone as the count.
    copy_buffer(to.skipped_rows, from.skipped_rows, static_cast<std::size_t>(from.height));
    copy_buffer(to.accumulator, from.accumulator, n);
    copy_buffer(to.accumulator_backup, from.accumulator_backup, n);
    copy_buffer(to.snr, from.snr, n);
    copy_buffer(to.sensitivity_counts, from.sensitivity_counts, n);
    if (to.tables && from.tables) *to.tables = *from.tables;
    to.pattern = from.pattern;
    to.pass = from.pass;
    to.thresholds = from.thresholds;
    // Points at the target's own counts; taking over the pointer of the source would make both
    // chains count into one buffer.
    to.sensitivity.counts = to.sensitivity_counts.get();
    to.sensitivity.maximum = from.sensitivity.maximum;
    to.learning_counter = from.learning_counter;
    to.last_learning_counter = from.last_learning_counter;
    to.initialising = from.initialising;
}

void copy_detection_state(DetectionState& to, const DetectionState& from) {
    to.statics = from.statics;
    to.tracks = from.tracks;
    to.save = from.save;
    to.ring = from.ring;
    // The factors are copied only between grids of equal size, because the byte count comes from
    // the source; otherwise the target keeps its own.
    if (to.scale.factors && from.scale.factors && to.scale.cells_x == from.scale.cells_x &&
        to.scale.cells_y == from.scale.cells_y) {
        std::memcpy(to.scale.factors.get(), from.scale.factors.get(),
                    static_cast<std::size_t>(from.scale.cells_x * from.scale.cells_y) *
                        sizeof(float));
    }
}

} // namespace stelor::detect
