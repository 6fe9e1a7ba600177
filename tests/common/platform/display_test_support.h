// Helpers of the display tests: a scratch folder, running a shell command for its output, and
// checking whether a program is installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace display_test {

// A fresh folder under /tmp, removed with its files at the end of the test.
class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/stelor-display-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const char* name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

// Runs `command` through the shell; its standard output in `out`. True when it exits with 0.
inline bool run_command(const std::string& command, std::vector<unsigned char>& out) {
    out.clear();
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    unsigned char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    return pclose(pipe) == 0;
}

inline bool run_command(const std::string& command) {
    std::vector<unsigned char> ignored;
    return run_command(command, ignored);
}

inline bool have_program(const char* name) {
    return run_command(std::string("command -v ") + name + " >/dev/null 2>&1");
}

} // namespace display_test
