// The video standards of the grabber and the grab size that follows from them: the working size
// W x H is 384 x 288 (PAL) or 320 x 240 (NTSC), and frames are grabbed at S*W x S*H with the grab
// scale S = 1 or 2.
#pragma once

namespace platform {

enum class VideoStandard { pal, ntsc };

// Working width W in pixels: 384 (PAL) or 320 (NTSC).
inline int working_width(VideoStandard standard) {
    return standard == VideoStandard::pal ? 384 : 320;
}

// Working height H in pixels: 288 (PAL) or 240 (NTSC).
inline int working_height(VideoStandard standard) {
    return standard == VideoStandard::pal ? 288 : 240;
}

// Frame period of the standard as a fraction num/den of a second: 1/25 (PAL) or 1001/30000 (NTSC).
struct FramePeriod {
    long num = 1;
    long den = 25;

    double seconds() const { return static_cast<double>(num) / static_cast<double>(den); }
};

inline FramePeriod standard_frame_period(VideoStandard standard) {
    return standard == VideoStandard::pal ? FramePeriod{1, 25} : FramePeriod{1001, 30000};
}

} // namespace platform
