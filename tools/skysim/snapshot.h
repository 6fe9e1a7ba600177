/// The snapshot of a simulated night: one frame at working size as the detection program saves
/// its images (an uncompressed 8-bit BMP with a grey colour table, rows bottom-up, video
/// brightness and contrast 128 in bytes 6 and 7), the input of the calibration tool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skysim {

/// Reduces a grab-size frame (grab_width x grab_height) to working size (width x height; each
/// working pixel the mean of its grab pixels) and writes it to `path`. False with a message in
/// `error` when the file cannot be written.
bool write_snapshot_bmp(const char* path, const std::uint8_t* frame, int grab_width,
                        int grab_height, int width, int height, char* error,
                        std::size_t error_size);

} // namespace skysim
