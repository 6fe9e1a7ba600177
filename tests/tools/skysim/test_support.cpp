/*
 * Gives the simulator tests their input files and reads back what programs produce. Temporary
 * folders are recorded in one list shared by the whole process and deleted by an exit handler, so
 * tests needn't clean up. The synthetic catalog is drawn from a fixed seed and comes out the same
 * for the same star count. Failures are reported through return values, such as an empty path, -1
 * or false, which callers have to check.
 */
#include "test_support.h"

#include "skysim/prng.h"
#include "skysim/star_catalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace skysim_test {

namespace {

// The folders made by make_temp_dir, removed when the test program ends.
std::vector<std::string>& made_folders() {
    static std::vector<std::string> folders;
    return folders;
}

void remove_made_folders() {
    for (const std::string& dir : made_folders()) {
        // The overload with an error code doesn't throw; an exception leaving an exit handler
        // would terminate the program.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

} // namespace

std::string make_temp_dir(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/skysim_" + tag + "_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    if (made == nullptr) return std::string();
    // The handler is registered once, for the first folder. Calling made_folders() before atexit
    // matters: exit work runs in reverse order, so the list is still alive when the handler walks
    // it.
    if (made_folders().empty()) std::atexit(remove_made_folders);
    made_folders().push_back(made);
    return made;
}

std::string write_synthetic_catalog(const std::string& dir, int count) {
    skysim::Prng rng(12345);
    std::vector<skysim::CatalogStar> stars(static_cast<size_t>(count));
    std::vector<double> mags(stars.size());
    // The number of stars grows with magnitude as a power of ten. A draw of 0 gives -1, and a draw
    // near 1 gives -1 + 4.5 / 0.45 = 9.
    for (double& m : mags)
        m = -1.0 + std::log10(1.0 + rng.uniform() * (std::pow(10.0, 4.5) - 1.0)) / 0.45;
    // Sorting comes before numbering, so star 1 is the brightest.
    std::sort(mags.begin(), mags.end());
    for (size_t i = 0; i < stars.size(); ++i) {
        skysim::CatalogStar& s = stars[i];
        s.number = static_cast<int32_t>(i + 1);
        s.mag = static_cast<float>(mags[i]);
        // The cap keeps the value below 24 after the conversion to float, which could otherwise
        // round up to 24.
        s.ra_hours = static_cast<float>(std::min(23.9999, rng.uniform() * 24.0));
        // A uniform sine of the declination spreads the stars evenly over the sphere; a uniform
        // angle would crowd them at the poles.
        s.dec_deg = static_cast<float>(std::asin(rng.uniform() * 2.0 - 1.0) * 180.0 / M_PI);
        s.bv = static_cast<float>(rng.uniform() * 1.6 - 0.2);
    }
    const std::string path = dir + "/kalibron.tyc";
    char error[256];
    if (!skysim::write_catalog(path.c_str(), stars.data(), stars.size(), error, sizeof error))
        return std::string();
    return path;
}

int run(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int status = pclose(p);
    if (out) *out = text;
    // A command ended by a signal has no exit status and gives -1, as does a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool read_y4m(const std::string& path, int& width, int& height,
              std::vector<std::vector<uint8_t>>& frames) {
    const std::string data = read_file(path);
    const size_t eol = data.find('\n');
    if (eol == std::string::npos || data.compare(0, 10, "YUV4MPEG2 ") != 0) return false;
    width = height = 0;
    std::istringstream header(data.substr(10, eol - 10));
    std::string token;
    while (header >> token) {
        if (token[0] == 'W') width = std::atoi(token.c_str() + 1);
        if (token[0] == 'H') height = std::atoi(token.c_str() + 1);
        // A header without any C token passes this check and is read as one byte per pixel too.
        if (token[0] == 'C' && token != "Cmono") return false;
    }
    if (width <= 0 || height <= 0) return false;
    const size_t size = static_cast<size_t>(width) * height;
    frames.clear();
    size_t pos = eol + 1;
    while (pos < data.size()) {
        // The frame marker must be exactly these six bytes, so one with parameters is refused, as
        // is a last frame cut short. Frames read before that stay in the output.
        if (data.compare(pos, 6, "FRAME\n") != 0 || pos + 6 + size > data.size()) return false;
        pos += 6;
        frames.emplace_back(data.begin() + static_cast<long>(pos),
                            data.begin() + static_cast<long>(pos + size));
        pos += size;
    }
    return true;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line)) lines.push_back(line);
    return lines;
}

std::string tiny_scenario() {
    return std::string(STELOR_SOURCE_DIR) + "/data/scenarios/tiny.scn";
}

} // namespace skysim_test
