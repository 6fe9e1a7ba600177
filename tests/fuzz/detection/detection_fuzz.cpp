// Fuzzes the detection step over a sequence of small frames: the bytes give the settings, then
// per frame the time step and the candidates with their ratios. The lists and the track table
// must stay within their limits and every track point inside the image.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "stelor/detect/detection_step.h"

namespace {

using namespace stelor::detect;

constexpr int width = 48;
constexpr int height = 32;

struct Quiet final : core::MessageSink {
    void message(const char*) override {}
};

struct NoSignals final : DetectionSignals {
    void ping(const char*) override {}
    void beep() override {}
    void flash(const FlashReport&) override {}
};

// Hands out the input one byte at a time. Past the end next() gives 0, so a short input still
// fills the settings, and loops must ask more() to know when to stop.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    int next() { return at < size ? data[at++] : 0; }
};

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    stelor::config::Config c;
    // The remainders bound every setting taken from the input, for example FrameBufferCount to
    // 25..54 and MaximumMeteorVelocity to 35..50.
    c.MeteorElongation = in.next() % 3;
    c.MinimumMeteorVelocity = 1.0f + static_cast<float>(in.next() % 5);
    c.MaximumMeteorVelocity = 35.0f + static_cast<float>(in.next() % 16);
    c.FrameSize = 3 + in.next() % 60;
    c.FrameBufferCount = 25 + in.next() % 30;
    c.MinimumFrameCount = 1 + in.next() % 5;
    c.FlashThreshold = in.next() % 21;
    // Leaves 0 or 2..20 as possible thresholds; the value 1 is not passed on.
    if (c.FlashThreshold == 1) c.FlashThreshold = 0;
    c.FlashRecoveryFrameCount = in.next() % 40;
    c.VideoSignalType = in.next() % 2;
    c.SaveSumImage = 1;
    c.SavePreFrameCount = 3;
    c.SavePostFrameCount = 3;
    const DetectionSettings settings = detection_settings(c, height);

    DetectionState state;
    start_detection(state, width, height, 5.0f);
    ThresholdControl thresholds;
    start_thresholds(thresholds, 2.0f);
    int suspend_until = 0;
    Quiet log;
    NoSignals signals;
    float intervals[10];
    // Intervals of 0.04 s agree with the frame rate of 25 given to each frame below.
    for (float& i : intervals) i = 0.04f;
    std::vector<float> snr(static_cast<std::size_t>(width) * height);
    Candidate candidates[max_candidates];
    float seconds = 50.0f;

    for (int frame = 1; in.more() && frame < 2000; ++frame) {
        // Time step: 0 .. 0.1 s, sometimes backwards, across minute changes.
        const int step = in.next();
        // Byte 25 moves the clock on by 0.1 s and byte 26 by nothing, while 255 sets it back by
        // half a second. The two lines below bring it back into one minute, so 59.95 + 0.1 becomes
        // 0.05.
        seconds += step == 255 ? -0.5f : static_cast<float>(step % 26) * 0.004f;
        if (seconds >= 60.0f) seconds -= 60.0f;
        if (seconds < 0.0f) seconds += 60.0f;
        // The interval is never negative: for byte 255 it is 21 * 0.004 = 0.084 s although the
        // clock went backwards. The other nine entries keep 0.04 s.
        intervals[0] = static_cast<float>(step % 26) * 0.004f;

        // The ratios of the previous frame must go, since only the pixels of the new candidates
        // are written below.
        for (float& v : snr) v = 0.0f;
        // n can reach max_candidates but not exceed it, which keeps count++ inside the candidates
        // array. When the bytes run out early, count ends below n.
        const int n = in.next() % (max_candidates + 1);
        int count = 0;
        for (int k = 0; k < n && in.more(); ++k) {
            const int x = in.next() % width, y = in.next() % height;
            // Gives ratios from 0 to 255 / 16 = 15.9375. When two candidates fall on the same
            // pixel, the later ratio replaces the earlier one for both.
            snr[static_cast<std::size_t>(y) * width + x] = static_cast<float>(in.next()) / 16.0f;
            Candidate& cand = candidates[count++];
            // The array is reused for every frame, so the fields not set below are put back to
            // their defaults first.
            cand = Candidate{};
            cand.pixel = y * width + x;
            cand.x = static_cast<float>(x);
            cand.y = static_cast<float>(y);
        }
        DetectionFrame f;
        // The frame only points to the buffers of this function, which must outlive the call and
        // are refilled for the next frame.
        f.candidates = candidates;
        f.candidate_count = count;
        f.snr = snr.data();
        f.width = width;
        f.height = height;
        f.frame_counter = frame;
        f.seconds = seconds;
        f.time_text = "00:00:00";
        f.intervals_s = intervals;
        f.interval_count = 10;
        f.frame_rate = 25;
        f.first_of_recognition = frame == 1;
        DetectionOutcome out = detect_frame(state, f, settings, thresholds, suspend_until, nullptr,
                                            log, nullptr, signals);
        // Each frame must account for all its candidates: the moving and the static ones add up to
        // count, so none is lost or counted twice.
        check(out.split.moving + out.split.static_count == count);
        check(out.regions.regions >= 0 && out.regions.regions <= count);
        check(state.tracks.count >= 0 && state.tracks.count <= max_tracks);
        check(state.statics.object_count <= max_static_objects);
        for (int t = 0; t < state.tracks.count; ++t) {
            const MeteorTrack& m = state.tracks.tracks[t];
            check(m.points >= 1 && m.points <= settings.tracking.frame_buffer_count);
            for (int p = 0; p < m.points; ++p) {
                // The limits are inclusive pixel positions, 0..47 across and 0..31 down.
                check(m.x[p] >= 0.0f && m.x[p] <= static_cast<float>(width - 1));
                check(m.y[p] >= 0.0f && m.y[p] <= static_cast<float>(height - 1));
            }
            // A predicted position may lie outside the image, so it is only required to be finite.
            check(std::isfinite(m.predicted_x) && std::isfinite(m.predicted_y));
        }
    }
    return 0;
}
