// Helpers of the image output tests: a message sink that keeps its texts, a scratch directory,
// raw file reading and the independent BMP reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/core/message_sink.h"

namespace image_output_testing {

class TextSink : public core::MessageSink {
  public:
    std::vector<std::string> texts;
    void message(const char* text) override { texts.emplace_back(text); }
    std::string all() const {
        std::string joined;
        for (const auto& t : texts) joined += t;
        return joined;
    }
};

// A fresh directory under the build tree, removed at the end.
class ScratchDirectory {
  public:
    // A fresh folder of its own under the system's temporary folder, so that test runs side by
    // side never share one.
    explicit ScratchDirectory(const std::string& name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("stelor-images-" + name + "-XXXXXX"))
                .string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // The directory ending in '/'.
    std::string slash() const { return path_.string() + "/"; }
    std::filesystem::path path() const { return path_; }
    // The names of the files in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs the independent reader on the files (and pixel positions "x,y") and returns its output.
inline std::string read_independently(const std::vector<std::string>& paths,
                                      const std::vector<std::string>& points = {}) {
    std::string command =
        "/usr/bin/python3 " STELOR_SOURCE_DIR "/tests/stelor/output/read_bmp_independently.py";
    for (const auto& p : paths) command += " '" + p + "'";
    if (!points.empty()) {
        command += " --";
        for (const auto& p : points) command += " " + p;
    }
    command += " 2>&1";
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

// Runs a shell command and returns its standard output.
inline std::string run_command(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

} // namespace image_output_testing
