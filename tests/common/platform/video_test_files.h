// Small test videos made with the ffmpeg command in a temporary folder: a known grey pattern
// (a gradient that moves by 3 grey levels a frame and a white 16 x 16 square that moves by 8, 4
// pixels a frame) in several containers and codecs.
#pragma once

#include <cstdint>
#include <string>

namespace video_test {

// Grey value of the pattern at (x, y) of frame n.
inline std::uint8_t pattern(int x, int y, int n) {
    const int sx = 20 + 8 * n;
    const int sy = 30 + 4 * n;
    if (x >= sx && x < sx + 16 && y >= sy && y < sy + 16) return 255;
    return static_cast<std::uint8_t>((x + 2 * y + 3 * n) % 128);
}

// Centre of the white square in frame n (pattern coordinates).
inline int square_centre_x(int n) {
    return 28 + 8 * n;
}
inline int square_centre_y(int n) {
    return 38 + 4 * n;
}

// A temporary folder of test videos, removed with everything in it at the end.
class VideoFolder {
  public:
    VideoFolder();
    ~VideoFolder();
    VideoFolder(const VideoFolder&) = delete;
    VideoFolder& operator=(const VideoFolder&) = delete;

    const std::string& path() const { return path_; }

    // Writes `frames` frames of the pattern as raw grey (width x height) and encodes them with
    // ffmpeg: `rate` is the frame rate ("25", "30000/1001"), `output_options` the encoder
    // options ("-c:v ffv1"), `name` the output file. Returns the path ("" on failure).
    std::string make_video(const std::string& name, int width, int height, int frames,
                           const std::string& rate, const std::string& output_options) const;

    // Copies the file `name` to `copy_name` cut to `fraction` of its size; returns the new path.
    std::string make_truncated(const std::string& name, const std::string& copy_name,
                               double fraction) const;

  private:
    std::string path_;
};

} // namespace video_test
