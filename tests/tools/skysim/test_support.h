// Shared helpers of the sky simulator tests: a synthetic star catalog, a temporary folder,
// running programs and reading Y4M files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skysim_test {

/// A fresh empty folder under the system's temporary folder, removed with its contents when the
/// test program ends.
std::string make_temp_dir(const char* tag);

/// Writes a synthetic catalog of `count` stars (uniform on the sky, magnitudes -1..9 sorted,
/// more faint than bright ones) in the catalog format; returns its path.
std::string write_synthetic_catalog(const std::string& dir, int count);

/// Runs a shell command; returns its exit status and its standard output in `out`.
int run(const std::string& command, std::string* out = nullptr);

/// Whole content of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

/// Frames of a "Cmono" Y4M file; false when the file is malformed.
bool read_y4m(const std::string& path, int& width, int& height,
              std::vector<std::vector<uint8_t>>& frames);

/// Lines of a text file.
std::vector<std::string> read_lines(const std::string& path);

/// Path of the tiny scenario shipped with the sources.
std::string tiny_scenario();

} // namespace skysim_test
