/*
 * Writes the table of one meteor's frames, measured or estimated. save_meteor_data opens the
 * output and lets write_meteor_data choose the window of frames and print a line for each. A frame
 * with a point takes its values from the point arrays; for others frame_seconds supplies the time,
 * estimate_position the place and pixel_to_sky the sky position. Seconds are stored within a
 * minute, so they are unrolled to a continuous scale before any interpolation.
 */
#include "stelor/meteor/meteor_data_file.h"

#include <cmath>

#include "common/image/output_file.h"

namespace stelor::meteor {

namespace {

float below_sixty(float s) {
    while (s >= 60.0f) s -= 60.0f;
    return s;
}

// Seconds of point i on one continuous scale: 60 added across each minute boundary.
double continuous_seconds(const MeteorData& d, int i) {
    // Each point is compared with the one before it, so the scale has to be built from point 0. A
    // fall of more than 30 s means a new minute: 59.96, 0.00, 0.04 become 59.96, 60.00, 60.04. A
    // smaller step back is left as it is.
    double t = d.seconds[0];
    for (int k = 1; k <= i; ++k) {
        double s = d.seconds[k];
        while (s < t - 30.0) s += 60.0;
        t = s;
    }
    return t;
}

// The seconds of a frame without a point: the frame-time ring entry, or for a frame after the
// current one the current time plus the frames ahead at the nominal rate.
float frame_seconds(const MeteorData& d, int frame) {
    if (frame > d.current_frame) {
        // Five frames ahead of 59.9 s at 25 frames per second gives 60.1, written as 0.1.
        return below_sixty(d.current_seconds +
                           static_cast<float>((frame - d.current_frame) / d.frame_rate));
    }
    // The remainder of a negative number is negative in C++, so it is shifted and reduced again:
    // frame -1 gives slot 601.
    int slot = ((frame % 602) + 602) % 602;
    return d.time_ring != nullptr ? d.time_ring[slot] : 0.0f;
}

float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The estimated position of a frame at time t (continuous seconds) without a point.
void estimate_position(const MeteorData& d, double t, float& x, float& y) {
    // One point shows no motion, so every frame gets its position; the code below needs two.
    const int n = d.points;
    if (n == 1) {
        x = d.x[0];
        y = d.y[0];
        return;
    }
    double t0 = continuous_seconds(d, 0), t1 = continuous_seconds(d, 1);
    double tn = continuous_seconds(d, n - 1), tm = continuous_seconds(d, n - 2);
    double k;
    if (t <= t0) {
        // Counts in steps between the first two points: with times 10.00 and 10.04, t = 9.92 gives
        // k = 2, two steps back from the first point. Equal times would divide by zero, so the
        // position then stays at the point.
        k = t1 != t0 ? (t0 - t) / (t1 - t0) : 0.0;
        x = static_cast<float>(d.x[0] - k * (d.x[1] - d.x[0]));
        y = static_cast<float>(d.y[0] - k * (d.y[1] - d.y[0]));
    } else if (t >= tn) {
        k = tn != tm ? (t - tn) / (tn - tm) : 0.0;
        x = static_cast<float>(d.x[n - 1] + k * (d.x[n - 1] - d.x[n - 2]));
        y = static_cast<float>(d.y[n - 1] + k * (d.y[n - 1] - d.y[n - 2]));
    } else {
        // Finds the first point not earlier than t. The branches above leave only times between
        // the first and last point, so i - 1 and i enclose t.
        int i = 1;
        while (i < n - 1 && continuous_seconds(d, i) < t) ++i;
        double a = continuous_seconds(d, i - 1), b = continuous_seconds(d, i);
        k = b != a ? (t - a) / (b - a) : 0.0;
        x = static_cast<float>(d.x[i - 1] + k * (d.x[i] - d.x[i - 1]));
        y = static_cast<float>(d.y[i - 1] + k * (d.y[i] - d.y[i - 1]));
    }
    // A continued track can leave the picture. The limits keep the printed position within 0 to 1
    // and the sky conversion on a real pixel.
    x = clamp(x, 0.0f, static_cast<float>(d.width - 1));
    y = clamp(y, 0.0f, static_cast<float>(d.height - 1));
}

} // namespace

void meteor_data_file_name(int number, const char* first_time, int file_name_rule, char* name,
                           std::size_t size, int suffix) {
    char stem[24] = {};
    if (file_name_rule == 1) {
        std::snprintf(stem, sizeof stem, "me%03i", number);
    } else {
        // Takes the first six digits and skips what separates them: "22:15:07" gives 221507. The
        // zeroed buffer ends the text.
        int k = 0;
        for (const char* p = first_time; *p != '\0' && k < 6; ++p) {
            if (*p >= '0' && *p <= '9') stem[k++] = *p;
        }
    }
    if (suffix > 0) {
        std::snprintf(name, size, "%s_%i.inf", stem, suffix);
    } else {
        std::snprintf(name, size, "%s.inf", stem);
    }
}

image::WriteStatus save_meteor_data(const char* path, const MeteorData& data) {
    image::OutputFile file;
    if (!file.open(path)) return image::WriteStatus::open_failed;
    const bool written = write_meteor_data(file.stream(), data);
    // close() stands first so that it runs after a failed write too; the other way round, `&&`
    // would skip it.
    return file.close() && written ? image::WriteStatus::ok : image::WriteStatus::write_failed;
}

bool write_meteor_data(std::FILE* file, const MeteorData& d) {
    const int n = d.points;
    // The first and last point are read next, so an empty track has to end here.
    if (n < 1) return false;
    const int f0 = d.frame[0], fn = d.frame[n - 1];
    int limit = d.frame_buffer_count > 0 ? d.frame_buffer_count : 1;
    int count = (fn - f0) + d.pre_frames + d.post_frames + 1;
    if (count > limit) count = limit;
    int start = f0 - d.pre_frames;
    // The limit cuts frames after the meteor first, then those before it. Points at 100 to 110
    // with 5 frames before and 10 after need 26 lines. A limit of 20 gives frames 95 to 114; a
    // limit of 12 moves the start to 99 and ends at 110.
    if (fn - start + 1 > limit) start = fn - limit + 1;

    bool ok = std::fprintf(file, "AppearanceDate %s\n", d.date_text) > 0;
    ok = ok && std::fprintf(file, "AppearanceTime %s\n", d.first_time) > 0;
    ok = ok && std::fprintf(file, "ReferenceStars %s\n", d.reference_stars) > 0;
    ok = ok && std::fprintf(file, "FrameCount %i\n", count) > 0;
    ok = ok && std::fputs("#   time  bright   x      y      alpha     delta   c_x    c_y    "
                          "c_alpha  c_delta  use\n",
                          file) >= 0;
    // Dividing by the last pixel index maps the edges to 0 and 1. Rows count downwards, so y is
    // subtracted from 1 and 0 is the bottom edge.
    const double w1 = d.width - 1, h1 = d.height - 1;
    for (int j = 1; ok && j <= count; ++j) {
        const int frame = start + j - 1;
        int point = -1;
        // Does not stop at a match: if two points share a frame, the later one is written.
        for (int i = 0; i < n; ++i) {
            if (d.frame[i] == frame) point = i;
        }
        if (point >= 0) {
            const int i = point;
            float s = std::round(below_sixty(d.seconds[i]) * 1000.0f) / 1000.0f;
            ok = std::fprintf(
                     file,
                     "%02i  %6.3f %4.1f  %5.3f  %5.3f  %8.4f  %7.3f  -----  -----  "
                     "%8.4f  %7.3f  %s\n",
                     j, static_cast<double>(s), static_cast<double>(d.magnitude[i]), d.x[i] / w1,
                     1.0 - d.y[i] / h1, static_cast<double>(d.ra_hours[i]),
                     static_cast<double>(d.dec_deg[i]), static_cast<double>(d.fitted_ra_hours[i]),
                     static_cast<double>(d.fitted_dec_deg[i]), d.rejected[i] ? "no" : "yes") > 0;
            continue;
        }
        float s = frame_seconds(d, frame);
        // The frame's time on the track's continuous scale, for the interpolation.
        double t = s;
        // Puts t in the minute of the track. With a first point at 59.9, 0.1 becomes 60.1; with
        // one at 0.1, an earlier frame at 59.9 becomes -0.1. Only earlier frames are moved back,
        // as a later one may truly lie over 30 s after the start.
        double t0 = continuous_seconds(d, 0);
        while (t < t0 - 30.0) t += 60.0;
        while (t > t0 + 30.0 && frame < f0) t -= 60.0;
        float x = 0.0f, y = 0.0f;
        estimate_position(d, t, x, y);
        float ra = 0.0f, dec = 0.0f;
        // Without a conversion the sky position is written as zeros.
        if (d.pixel_to_sky) d.pixel_to_sky(x, y, ra, dec);
        // Frames missing inside the track come here as well. Brightness and fitted position are
        // dashes, and the last column is "no" because nothing was measured.
        ok = std::fprintf(file,
                          "%02i  %6.3f ----  %5.3f  %5.3f  %8.4f  %7.3f  -----  -----  --------  "
                          "-------  no\n",
                          j, static_cast<double>(s), x / w1, 1.0 - y / h1, static_cast<double>(ra),
                          static_cast<double>(dec)) > 0;
    }
    return ok;
}

} // namespace stelor::meteor
