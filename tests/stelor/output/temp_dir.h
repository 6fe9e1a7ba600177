// A scratch directory for one test, removed with its content afterwards; the working directory
// is restored too.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace testing_support {

class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the chosen name over the six X, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/stelor-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made == nullptr ? std::string("/tmp") : std::string(made);
        start_ = std::filesystem::current_path();
    }
    ~TempDir() {
        // The error code keeps both calls from throwing out of the destructor. The working
        // directory goes back first, so the process is not left inside a folder that is being
        // removed.
        std::error_code ignored;
        std::filesystem::current_path(start_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder again, possibly while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& content) const {
        // Replaces the content of an existing file. The stream closes on return, so a read
        // straight afterwards sees what was written.
        std::ofstream out(file(name), std::ios::binary);
        out << content;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  private:
    std::string path_;
    std::filesystem::path start_;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so callers can
// poll for one that does not exist yet.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often `what` stands in `text` (overlapping places counted).
inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Everything written to a FILE* opened with tmpfile().
inline std::string read_stream(std::FILE* f) {
    std::fflush(f);
    std::string all;
    // Reading then runs to the end and leaves the position there, so the stream can be written on
    // afterwards.
    std::rewind(f);
    char block[512];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) all.append(block, n);
    return all;
}

} // namespace testing_support
