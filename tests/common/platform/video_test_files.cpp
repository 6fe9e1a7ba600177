/*
 * Renders the grey pattern to a raw file, has the ffmpeg command encode it, and can cut the result
 * short to give an incomplete video. Everything lives in one folder that the constructor creates
 * and the destructor deletes, so returned paths are good only while the VideoFolder exists.
 */
#include "video_test_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace video_test {

VideoFolder::VideoFolder() {
    // mkdtemp replaces the six X in place, so the name must be a writable array; on failure path_
    // stays empty.
    char name[] = "/tmp/stelor_video_XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
}

VideoFolder::~VideoFolder() {
    if (path_.empty()) return;
    // With an error_code, filesystem errors are not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string VideoFolder::make_video(const std::string& name, int width, int height, int frames,
                                    const std::string& rate,
                                    const std::string& output_options) const {
    const std::string out = path_ + "/" + name;
    const std::string raw = out + ".raw";
    {
        // The enclosing block destroys the stream, which flushes and closes the raw file before
        // ffmpeg reads it.
        std::ofstream f(raw, std::ios::binary);
        std::vector<char> row(static_cast<std::size_t>(width));
        for (int n = 0; n < frames; ++n) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) row[x] = static_cast<char>(pattern(x, y, n));
                f.write(row.data(), width);
            }
        }
        if (!f) return "";
    }
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    // Raw video has no header, so pixel format, size and rate must stand before -i; output_options
    // stand after it and so apply to the encoded file.
    const std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt gray -s " +
                                std::string(size) + " -r " + rate + " -i " + raw + " " +
                                output_options + " " + out;
    const int rc = std::system(command.c_str());
    std::filesystem::remove(raw);
    return rc == 0 ? out : "";
}

std::string VideoFolder::make_truncated(const std::string& name, const std::string& copy_name,
                                        double fraction) const {
    const std::string in = path_ + "/" + name;
    const std::string out = path_ + "/" + copy_name;
    std::ifstream f(in, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The cast rounds down: 1001 bytes at 0.5 leave 500.
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
    std::ofstream o(out, std::ios::binary);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return o ? out : "";
}

} // namespace video_test
