/*
 * Takes the finished tracks out of the track table, judges each one, and either records it as a
 * meteor or lets it count towards the noise maximum. Recording writes the log lines, data file,
 * lists and screen text at once, but only queues the images, because frames after the meteor may
 * still be to come. `save_due` later drains that queue and reads the frames back from the ring.
 * The name suffix is chosen at recording and travels in the queue entry, so that the data file and
 * the images of one meteor share it.
 */
#include "stelor/run/meteor_records.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/astro/pixel_to_sky.h"
#include "common/image/image_file_names.h"
#include "stelor/meteor/image_output_config.h"
#include "stelor/meteor/meteor_data_file.h"
#include "stelor/meteor/meteor_evaluation.h"
#include "stelor/meteor/meteor_log_lines.h"
#include "stelor/meteor/shower_association.h"
#include "stelor/output/log_file.h"
#include "stelor/output/meteor_images.h"
#include "stelor/output/saved_frames.h"
#include "stelor/output/serial_ping.h"
#include "stelor/run/disk_step.h"
#include "stelor/run/run.h"
#include "stelor/run/screen_steps.h"
#include "stelor/time/observing_date.h"

namespace stelor::run {

namespace {

// The first column gives 0.0 and the last 1.0: with a width of 641, x = 320 gives 0.5. The width
// must be above 1.
double normalised_x(const Run& r, float x) {
    return x / static_cast<double>(r.state.width - 1);
}
// The axis is turned round: row 0 gives 1.0 and the last row 0.0.
double normalised_y(const Run& r, float y) {
    return 1.0 - y / static_cast<double>(r.state.height - 1);
}

// A coordinate of the message area: "%4.2f" without its leading digit (".53"), 1 as "1.0".
void short_coordinate(char* text, std::size_t size, double v) {
    // 0.534 becomes "0.53" and then ".53"; 0.996 rounds to "1.00" and becomes "1.0". A negative
    // value starts with '-' and keeps its zero.
    char full[16];
    std::snprintf(full, sizeof full, "%4.2f", v);
    if (std::strcmp(full, "1.00") == 0) {
        std::snprintf(text, size, "1.0");
    } else {
        std::snprintf(text, size, "%s", full[0] == '0' ? full + 1 : full);
    }
}

// The direction step of an accepted track: the shower with sky coordinates, then the position
// angle offset.
double meteor_direction(Run& r, detect::MeteorTrack& t, const meteor::TrackEvaluation& ev) {
    // A track of one point has no line to take a direction from, so the direction stored with the
    // track is used.
    double d = t.points < 2 ? t.first_direction_deg : ev.direction_deg;
    // These values stand unless the association below replaces them, so later steps can read the
    // shower fields of a track of one point too.
    std::snprintf(t.shower, sizeof t.shower, "SPO");
    t.expected_angular_velocity_deg_s = 0.0f;
    t.radiant_distance_deg = 0.0f;
    if (t.points >= 2 && r.config.EquatorialCoordinates == 1) {
        meteor::MeteorForAssociation m;
        m.begin_ra_hours = t.fitted_ra_hours[0];
        m.begin_dec_deg = t.fitted_dec_deg[0];
        m.end_ra_hours = t.fitted_ra_hours[t.points - 1];
        m.end_dec_deg = t.fitted_dec_deg[t.points - 1];
        m.angular_velocity_deg_per_s = t.angular_velocity_deg_s;
        m.brightest_mag = t.brightest;
        m.date = r.frame_time.date.date;
        m.hour = r.frame_time.hour;
        m.minute = r.frame_time.minute;
        m.seconds = r.frame_time.seconds;
        meteor::AssociationSettings a;
        a.lat_deg = r.plate->latitude_deg;
        a.sidereal_time_0h_hours = r.plate->sidereal_time_0h_hours;
        a.sidereal_date = r.plate->sidereal_time_0h_date;
        a.maximum_tilt_deg = r.config.MaximumMeteorTilt;
        a.maximum_shift_deg = r.config.MaximumMeteorShift;
        meteor::ShowerAssociation s =
            meteor::associate_shower(m, a, r.showers.showers, r.showers.count);
        // Copies the full size of the track's field, so `s.code` must be at least that long and
        // hold its terminating null within it.
        std::memcpy(t.shower, s.code, sizeof t.shower);
        t.expected_angular_velocity_deg_s = static_cast<float>(s.expected_velocity_deg_per_s);
        t.radiant_distance_deg = static_cast<float>(s.radiant_distance_deg);
    }
    // Brings the angle into 0 up to but not including 360: 350 with an offset of 20 gives 370 and
    // then 10.
    d += r.config.PositionAngleOffset;
    while (d < 0.0) d += 360.0;
    while (d >= 360.0) d -= 360.0;
    return d;
}

// True when a file of the meteor's names with this suffix is in the night's folder (of an
// earlier run or of a station sharing the folder) or the name went to one of the run's latest
// meteors.
bool name_held(const Run& r, int number, const char* time_text, int suffix, const char* sum_name) {
    const GivenMeteorNames& given = r.given_names;
    // The names in memory are needed besides the folder: a queued meteor's images are not written
    // yet, so a look at the disk alone would give its name out twice.
    for (const auto& name : given.names)
        if (std::strcmp(name, sum_name) == 0) return true;
    const int rule = image_settings(r).file_name_rule;
    char name[image::image_name_size], path[image::image_path_size];
    // Looks for whatever `name` holds at the moment of the call, so a name must have been made
    // just before. A path that does not fit counts as not there.
    const auto exists = [&] {
        return image::join_path(path, sizeof path, r.base_directory, name) &&
               access(path, F_OK) == 0;
    };
    // A clip that exists only under its ".part" name holds the name as well.
    for (const char* extension : {"bmp", "inf", "bnd", "mp4", "mp4.part"})
        if (image::meteor_file_name(name, sizeof name, rule, number, time_text, extension,
                                    suffix) &&
            exists())
            return true;
    // Of the single frames only number 1 is looked for; it stands for the whole series.
    return image::single_frame_name(name, sizeof name, rule, number, time_text, 1, suffix) &&
           exists();
}

// The name suffix of a meteor to save: the first one no other record holds, given to it from now
// on. 0 when no free one is found (the names are then those of the plain rule).
int give_name_suffix(Run& r, int number, const char* time_text) {
    const int rule = image_settings(r).file_name_rule;
    // Candidates are tried through `name_held`, which is given both the suffix and the sum image
    // name made with it.
    int suffix = image::first_free_suffix(rule, number, time_text,
                                          [&r, number, time_text](const char* sum_name, int k) {
                                              return name_held(r, number, time_text, k, sum_name);
                                          });
    if (suffix < 0) suffix = 0;
    GivenMeteorNames& given = r.given_names;
    // The name is written straight into the next slot. When it cannot be made, `next` does not
    // move on, and the slot is used again for the following meteor.
    if (!image::sum_image_name(given.names[given.next], image::image_name_size, rule, number,
                               time_text, suffix))
        return suffix;
    // The slots form a ring: after `kept` names the oldest one is overwritten, and from then on
    // only the files in the folder protect that name.
    given.next = (given.next + 1) % GivenMeteorNames::kept;
    return suffix;
}

// The meteor data file in the night's directory, written when the meteor is recorded; frames
// after the current one get their times from the frame rate.
void write_data_file(Run& r, const detect::MeteorTrack& t, int number, int name_suffix) {
    // The log line stays open here: "ok!" ends it on success, and the warnings below begin with a
    // line break for the same reason.
    r.out.print("%s Saving meteor data of #%i ... ", r.frame_time.time_text, number);
    char name[64], path[700];
    meteor::meteor_data_file_name(number, t.first_time, r.config.FileNameRule, name, sizeof name,
                                  name_suffix);
    std::snprintf(path, sizeof path, "%s%s", r.base_directory, name);
    // The date the meteor appeared on: the day before when it began before a midnight that has
    // passed since (the date texts advance at midnight).
    int hour = 0, minute = 0, second = 0;
    time::ObservingDate date = r.frame_time.date;
    // With a first time of 23:59:58 (86398 s) and a current time of 00:00:01 (1 s), the meteor
    // belongs to the date before the current one. A first time that cannot be read leaves the
    // current frame's date.
    if (std::sscanf(t.first_time, "%d:%d:%d", &hour, &minute, &second) == 3)
        date = time::date_of_time_of_day(r.frame_time.date,
                                         r.frame_time.hour * 3600 + r.frame_time.minute * 60 +
                                             static_cast<int>(r.frame_time.seconds),
                                         hour * 3600 + minute * 60 + second);
    meteor::MeteorData d;
    d.date_text = date.text_dotted;
    d.first_time = t.first_time;
    d.reference_stars = r.config.ReferenceStars;
    d.points = t.points;
    d.frame = t.frame;
    d.seconds = t.seconds;
    d.magnitude = t.magnitude;
    d.x = t.x;
    d.y = t.y;
    d.ra_hours = t.ra_hours;
    d.dec_deg = t.dec_deg;
    d.fitted_ra_hours = t.fitted_ra_hours;
    d.fitted_dec_deg = t.fitted_dec_deg;
    d.rejected = t.rejected;
    d.pre_frames = r.config.SavePreFrameCount;
    d.post_frames = r.config.SavePostFrameCount;
    d.frame_buffer_count = r.config.FrameBufferCount;
    d.width = r.state.width;
    d.height = r.state.height;
    d.current_frame = r.state.frame_counter;
    d.current_seconds = r.frame_time.seconds;
    // Must match the rate `satellite_dropped` uses, as both turn frame counts into time for the
    // same video signal.
    d.frame_rate = r.config.VideoSignalType == config::signal_ntsc ? 29.97 : 25.0;
    d.time_ring = r.pipeline.frame_times.seconds;
    // The declination comes before the right ascension in the called function, the other way round
    // from this one's parameters. The call needs a loaded plate.
    d.pixel_to_sky = [&r](float x, float y, float& ra, float& dec) {
        astro::pixel_to_sky(*r.plate, r.mapping, r.frame_instant, x, y, dec, ra);
    };
    const image::WriteStatus status = meteor::save_meteor_data(path, d);
    // Either failure costs only the data file; the caller goes on with the meteor's other records.
    if (status == image::WriteStatus::open_failed) {
        r.out.print("\nWARNING: Could not open file '%s' for write!\n", path);
        r.out.print("         Meteor data discarted.\n");
        return;
    }
    if (status != image::WriteStatus::ok) {
        r.out.print("\nWARNING: Could not write meteor data!\n");
        r.out.print("         Meteor data discarted.\n");
        return;
    }
    r.out.print("ok!\n");
}

// The meteor's record in the PosDat data table; a record that cannot be written is reported.
void write_posdat_entry(Run& r, const detect::MeteorTrack& t, int number) {
    // The entry holds a begin and an end on the sky, which takes two points.
    if (r.config.CreatePosDatEntry != 1 || !r.posdat.active || t.points < 2) return;
    output::PosDatMeteorValues v;
    v.first_time = t.first_time;
    v.brightest_mag = t.brightest;
    v.velocity_deg_per_s = t.angular_velocity_deg_s;
    v.begin_ra_hours = t.fitted_ra_hours[0];
    v.begin_dec_deg = t.fitted_dec_deg[0];
    v.end_ra_hours = t.fitted_ra_hours[t.points - 1];
    v.end_dec_deg = t.fitted_dec_deg[t.points - 1];
    v.points = t.points;
    v.shower = t.shower;
    if (!output::write_posdat_meteor(r.posdat, v, pc_date(r))) {
        r.out.print("%s WARNING: Could not write the PosDat entry of meteor #%i!\n",
                    r.frame_time.time_text, number);
    }
}

// The records of an accepted track, in their order.
// The meteor's row in the web page's list.
void add_to_web_page(Run& r, const detect::MeteorTrack& t, const meteor::MeteorLineValues& line,
                     bool sky) {
    web::MeteorRow row;
    row.number = line.number;
    std::snprintf(row.time_text, sizeof row.time_text, "%s", t.first_time);
    row.frames = line.points;
    row.duration_s = static_cast<float>(line.duration_s);
    row.velocity_deg_per_s = static_cast<float>(line.velocity_deg_per_s);
    row.snr = static_cast<float>(line.snr);
    // Without sky values the shower and magnitude are not filled in, and `has_magnitude` is not
    // set.
    if (sky) {
        std::snprintf(row.shower, sizeof row.shower, "%s", t.shower);
        row.has_magnitude = true;
        row.magnitude = t.brightest;
    }
    add_web_meteor(r, row);
}

// The web page's link to the sum image just written.
void show_sum_image_on_web_page(Run& r, const image::ImageOutputSettings& settings,
                                const stelor::output::MeteorImageInput& meteor) {
    char name[image::image_name_size] = "";
    char path[400] = "";
    // The link is set only if the file can be read, so a sum image that failed to be written gets
    // none.
    if (image::sum_image_name(name, sizeof name, settings.file_name_rule, meteor.number,
                              meteor.time_text, meteor.name_suffix) &&
        image::join_path(path, sizeof path, settings.directory, name) && access(path, R_OK) == 0)
        set_web_meteor_image(r, meteor.number, path);
}

// Queues the images of a recorded meteor marked for saving behind the meteors that wait; false
// when the queue is full.
bool queue_meteor_images(detect::SaveSchedule& save, const detect::MeteorTrack& t, int number,
                         int name_suffix) {
    // Needs at least one point, as the first and last are read without a check.
    const int n = t.points;
    detect::PendingSave meteor;
    meteor.number = number;
    meteor.name_suffix = name_suffix;
    meteor.save_until_frame = t.save_until_frame;
    meteor.frames_to_save = t.frames_to_save;
    // Rounds down to whole pixels: 12.9 becomes 12.
    meteor.x1 = static_cast<int>(std::floor(t.x[0]));
    meteor.y1 = static_cast<int>(std::floor(t.y[0]));
    meteor.x2 = static_cast<int>(std::floor(t.x[n - 1]));
    meteor.y2 = static_cast<int>(std::floor(t.y[n - 1]));
    // The text goes into the entry itself because the track leaves the table right after
    // recording, long before its images are saved.
    std::snprintf(meteor.time_text, sizeof meteor.time_text, "%s", t.first_time);
    return detect::queue_save(save, meteor);
}

// Writes the records of one accepted track. The direction step must come first, as it fills in the
// shower fields that the shower line, the PosDat entry, the web page, the screen and the flux
// count read from the track. A failure in one record does not stop the ones after it.
void record_meteor(Run& r, detect::MeteorTrack& t, const meteor::TrackEvaluation& ev,
                   detect::SaveSchedule& save) {
    beep(r);
    const int n = t.points;
    double direction = meteor_direction(r, t, ev);
    // Each accepted meteor takes a number, even if its images are skipped: a base of 100 with four
    // meteors before gives 105.
    const int number = r.meteor_number_base + ++r.meteor_count;

    meteor::MeteorLineValues line;
    line.time_text = t.first_time;
    line.number = number;
    line.x0 = normalised_x(r, t.x[0]);
    line.y0 = normalised_y(r, t.y[0]);
    line.x1 = normalised_x(r, t.x[n - 1]);
    line.y1 = normalised_y(r, t.y[n - 1]);
    line.points = n;
    // Points at 10.00 s and 10.48 s give 0.50 s, and a single point gives 0.02 s instead of zero.
    line.duration_s = t.seconds[n - 1] - t.seconds[0] + 0.02;
    line.pixels = t.members;
    line.direction_deg = direction;
    line.velocity_deg_per_s = ev.velocity_deg_per_s;
    line.snr = t.peak_score;
    char text[260];
    meteor::format_meteor_line(text, sizeof text, line);
    r.out.message(text);

    const bool sky = r.config.EquatorialCoordinates == 1 && n > 1;
    if (sky) {
        meteor::ShowerLineValues s;
        s.shower = t.shower;
        s.brightest_mag = t.brightest;
        s.radiant_distance_deg = t.radiant_distance_deg;
        s.expected_velocity_deg_per_s = t.expected_angular_velocity_deg_s;
        s.begin_ra_hours = t.fitted_ra_hours[0];
        s.begin_dec_deg = t.fitted_dec_deg[0];
        s.end_ra_hours = t.fitted_ra_hours[n - 1];
        s.end_dec_deg = t.fitted_dec_deg[n - 1];
        s.accuracy_deg = t.accuracy_deg;
        meteor::format_shower_line(text, sizeof text, s);
        r.out.message(text);
        plot_meteor(r, t);
    }

    write_posdat_entry(r, t, number);

    const bool images = r.config.SaveSingleFrames > 0 || r.config.SaveMeteorBand == 1 ||
                        r.config.SaveSumImage == 1 || r.config.SaveMeteorClip == 1;
    // The order of the tests matters: `give_name_suffix` claims a name, so it runs only once the
    // mark and the free place in the queue are certain. A skipped meteor claims none.
    const bool queued =
        t.save && save.count < detect::max_pending_saves &&
        queue_meteor_images(save, t, number, give_name_suffix(r, number, t.first_time));
    // Relies on `queue_save` putting the new entry last. The data file gets this suffix so that it
    // matches the images.
    const int name_suffix = queued ? save.pending[save.count - 1].name_suffix : 0;
    if (!queued && images) {
        r.out.print("%s Skip saving meteor #%i as the previous one is not yet saved!\n",
                    r.frame_time.time_text, number);
    }
    // The data file goes out before the list row: if the run ends between the two, the next start
    // can still build the row from the file.
    if (queued && r.config.SaveMeteorData == 1) write_data_file(r, t, number, name_suffix);
    record_exchange(r, t, line);
    add_to_web_page(r, t, line, sky);

    char x0[16], y0[16], x1[16], y1[16];
    short_coordinate(x0, sizeof x0, line.x0);
    short_coordinate(y0, sizeof y0, line.y0);
    short_coordinate(x1, sizeof x1, line.x1);
    short_coordinate(y1, sizeof y1, line.y1);
    std::snprintf(text, sizeof text, "%s Met #%i (%s,%s>%s,%s) fr=%i s=%3.1f",
                  r.frame_time.time_text, number, x0, y0, x1, y1, n,
                  static_cast<double>(t.peak_score));
    show(r, text);
    if (sky) {
        // A sporadic meteor has no radiant, so the distance and velocity are left off its line.
        if (std::strcmp(t.shower, "SPO") == 0) {
            std::snprintf(text, sizeof text, "         Shower=SPO br=%.1fmag",
                          static_cast<double>(t.brightest));
        } else {
            // After each \xF8 comes a character that is no hex digit. A letter from a to f or a
            // digit there would be read as part of the escape.
            std::snprintf(text, sizeof text,
                          "         Shw=%s br=%.1fmag rd=%.1f\xF8 vel=%.1f\xF8/s", t.shower,
                          static_cast<double>(t.brightest),
                          static_cast<double>(t.radiant_distance_deg),
                          static_cast<double>(t.angular_velocity_deg_s));
        }
        show(r, text);
    }
    // The shower field of a track of one point still says "SPO", though no association was made,
    // so it is counted as "UNK".
    if (r.config.EquatorialCoordinates == 1)
        count_flux_meteor(r, n > 1 ? t.shower : "UNK", t.brightest);
}

// A rejected track: a short one not marked for saving may raise the maximum noise. A marked one
// takes its mark with it: every other track of MinimumFrameCount points carries its own.
void reject_track(Run& r, const detect::MeteorTrack& t) {
    detect::NoiseStatistics& noise = r.pipeline.thresholds.noise;
    // With a MinimumFrameCount of 3, only unmarked tracks of up to 2 points pass, and the peak
    // must be strictly above the present maximum, which therefore never falls here.
    if (t.save || t.points >= r.config.MinimumFrameCount || t.peak_score <= noise.maximum) return;
    noise.maximum = t.peak_score;
    // Pixel index by rows: at a width of 640, a peak at x = 5, y = 10 gives 6405. Both coordinates
    // are cut to whole pixels before the multiplication.
    noise.current_pixel =
        static_cast<std::int32_t>(t.peak_y) * r.state.width + static_cast<std::int32_t>(t.peak_x);
}

// The satellite filter's verdict on a finished track; the first dropped track of a light is
// logged. True when an accepted track is to be dropped.
bool satellite_dropped(Run& r, meteor::SatelliteMemory& memory, const detect::MeteorTrack& t,
                       bool accepted) {
    meteor::SatelliteSettings s;
    // FrameSize is the field's height in degrees, hence the division by the image height: 30
    // degrees over 480 rows make 0.0625 degrees per pixel.
    s.degrees_per_pixel = r.config.FrameSize / static_cast<double>(r.state.height);
    s.frame_rate_hz = r.config.VideoSignalType == config::signal_ntsc ? 29.97 : 25.0;
    s.frame_buffer_count = r.config.FrameBufferCount;
    s.width = r.state.width;
    s.height = r.state.height;
    // A track without points would index -1, so its last frame is read from element 0 instead.
    const meteor::SlowLightTrack track{
        t.points, t.x, t.y, t.seconds, t.frame[0], t.frame[t.points > 0 ? t.points - 1 : 0]};
    // `memory` outlives the single track, so the verdict can depend on tracks judged before;
    // tracks must come here in the order they finish.
    const meteor::SatelliteVerdict v =
        meteor::judge_slow_light(memory, track, accepted, r.state.frame_counter, s);
    // A report must come with at least one point, as the first and the last are read here.
    if (v.report) {
        meteor::SatelliteLineValues line;
        line.time_text = t.first_time;
        line.x0 = normalised_x(r, t.x[0]);
        line.y0 = normalised_y(r, t.y[0]);
        line.x1 = normalised_x(r, t.x[t.points - 1]);
        line.y1 = normalised_y(r, t.y[t.points - 1]);
        line.speed_deg_per_s = v.speed_deg_per_s;
        char text[160];
        meteor::format_satellite_line(text, sizeof text, line);
        r.out.message(text);
    }
    return v.drop;
}

} // namespace

// Goes through the table once, leaves tracks whose finish frame is still ahead and settles the
// others: evaluation, satellite filter, then recording or rejection, then removal. Returns the
// number of tracks that left the table, accepted or not.
int MeteorEvaluator::evaluate(detect::TrackTable& tracks, int frame_counter,
                              detect::SaveSchedule& save) {
    Run& r = r_;
    int left = 0;
    for (int i = 0; i < tracks.count;) {
        detect::MeteorTrack& t = tracks.tracks[i];
        if (t.finish_frame > frame_counter) {
            ++i;
            continue;
        }
        const meteor::TrackPoints points{t.points, t.x, t.y, t.seconds, t.ra_hours, t.dec_deg};
        meteor::EvaluationSettings settings;
        settings.width = r.state.width;
        settings.height = r.state.height;
        settings.sky_coordinates = r.config.EquatorialCoordinates == 1;
        settings.minimum_frame_count = r.config.MinimumFrameCount;
        settings.minimum_velocity_deg_per_s = r.config.MinimumMeteorVelocity;
        settings.maximum_velocity_deg_per_s = r.config.MaximumMeteorVelocity;
        settings.field_height_deg = r.config.FrameSize;
        settings.scale_grid = r.detection.scale.factors.get();
        settings.scale_cells = r.detection.scale.cells_x * r.detection.scale.cells_y;
        // The fit writes its results directly into the track's own arrays, where `record_meteor`
        // and its helpers read them.
        meteor::TrailOutputs outputs{t.fitted_ra_hours, t.fitted_dec_deg, t.rejected};
        meteor::TrackEvaluation ev = meteor::evaluate_track(points, settings, outputs);
        // Without a fit the track keeps the values it had.
        if (ev.fitted) {
            t.used_points = ev.trail.used_points;
            t.angular_velocity_deg_s = static_cast<float>(ev.trail.angular_velocity_deg_per_s);
            t.accuracy_deg = static_cast<float>(ev.trail.accuracy_deg);
        }
        // Called for rejected tracks too, so the filter's memory sees each finished one; testing
        // `ev.meteor` first would hide them from it.
        const bool satellite = satellite_dropped(r, slow_lights_, t, ev.meteor);
        if (ev.meteor && !satellite) {
            record_meteor(r, t, ev, save);
        } else {
            // A track dropped as a satellite also ends up here, under the same conditions for
            // raising the noise maximum.
            reject_track(r, t);
        }
        // Another track may take place `i` now, so the index does not advance, and `t` must not be
        // used past this call.
        detect::remove_track(tracks, i);
        ++left;
    }
    return left;
}

namespace {

// Saves the images of one waiting meteor at the current frame, `late` frames after its
// save-until frame: the ring and the frame times are read as at that frame, without the frames
// the ring no longer holds.
void save_meteor_images(Run& r, const detect::PendingSave& meteor, int late) {
    char text[160];
    std::snprintf(text, sizeof text,
                  images_to_disk(r) ? "%s Save meteor image #%i"
                                    : "%s Meteor image #%i not saved: disk space short",
                  r.frame_time.time_text, meteor.number);
    show(r, text);

    // The ring must hold at least one slot, since its count is the divisor below.
    const int count = r.ring.count();
    const int post = r.config.SavePostFrameCount;
    // The remainder of a negative number is negative in C++, so the count is added once more:
    // index 3, 5 frames late, in a ring of 100 gives -2 and then 98.
    const int index = ((r.ring.index() - late) % count + count) % count;
    const int frames = stelor::output::frames_still_held(meteor.frames_to_save, late, count, post);
    // The frame counter goes back by the same `late` as the index, so that slot and frame number
    // still belong together.
    stelor::output::SavedFrameStart start =
        stelor::output::saved_frame_start(index, count, frames, post, r.state.frame_counter - late);
    // Turns a slot number into steps back from the ring's present index, not the one moved back by
    // `late`: with index 3 and 100 slots, slot 98 is 5 steps back.
    stelor::output::RingSlotFrame slot_frame = [&r](int slot) -> const std::uint8_t* {
        return r.ring.slot_back((r.ring.index() - slot + r.ring.count()) % r.ring.count());
    };
    stelor::output::SavedFrames saved;
    bool gathered = stelor::output::gather_saved_frames(start, frames, count, slot_frame,
                                                        r.pipeline.frame_times.seconds, saved);
    stelor::output::MeteorImageInput input;
    input.number = meteor.number;
    input.time_text = meteor.time_text;
    input.name_suffix = meteor.name_suffix;
    input.x1 = meteor.x1;
    input.y1 = meteor.y1;
    input.x2 = meteor.x2;
    input.y2 = meteor.y2;
    // If gathering failed, the count of 0 keeps the image writer from using frames that were not
    // collected.
    input.frame_count = gathered ? saved.count : 0;
    input.frames = saved.frames;
    input.frame_seconds = saved.seconds;
    stelor::output::MeteorImageBuffers buffers{r.meteor_frame_copy.view(), r.meteor_sum.view(),
                                               r.meteor_display.view()};
    int failures = 0;
    // Short disk space skips the images, clip and web link, while the pings and the flushing below
    // still take place.
    if (images_to_disk(r)) {
        failures = stelor::output::save_meteor_images(
            image_settings(r), meteor::image_current_time(r.frame_time), input, buffers, r.out);
        show_windows(r, "M"); // the new sum image
        if (r.config.SaveSumImage == 1 && gathered)
            show_sum_image_on_web_page(r, image_settings(r), input);
        // The clip needs the gathered frames, unlike the call above, which is made in either case.
        if (r.config.SaveMeteorClip == 1 && gathered) {
            stelor::output::MeteorClipInput clip{input.number, input.time_text, saved.count,
                                                 saved.frames, saved.seconds,   input.name_suffix};
            r.clips.submit(image_settings(r), meteor::image_current_time(r.frame_time), clip,
                           r.out);
        }
    }
    // Short disk space alone raises no warning here, as the first screen line has already told of
    // it.
    if (failures > 0 || !gathered) {
        std::snprintf(text, sizeof text, "%s WARNING: Could not save image(s)!",
                      r.frame_time.time_text);
        show(r, text);
    }

    if (r.config.SendSerialPing == 1 && r.ping_port.is_open()) {
        // The event ping does not depend on the images; the image ping below needs gathered frames
        // for its first and last times.
        if (output::ping_wanted(r.config.ping_mask, 'E')) {
            output::send_ping(r.ping_port, output::ping_event_text('E'));
        }
        if (output::ping_wanted(r.config.ping_mask, 'I') && gathered) {
            output::MeteorSavedPing ping;
            // An exact comparison: the flag is 1 only if the last saved frame's seconds are 0.0.
            ping.warning = saved.seconds[saved.count - 1] == 0.0f ? 1 : 0;
            ping.time_text = meteor.time_text;
            ping.first_seconds = saved.seconds[0];
            ping.last_seconds = saved.seconds[saved.count - 1];
            ping.frames = saved.count;
            ping.post_count = r.config.SavePostFrameCount;
            ping.pre_count = r.config.SavePreFrameCount;
            ping.event_number = meteor.number;
            char ping_text[260];
            // A text that could not be formatted is not sent.
            if (output::format_ping_meteor_saved(ping_text, sizeof ping_text, ping) > 0) {
                output::send_ping(r.ping_port, ping_text);
            }
        }
    }

    // Everything of the meteor is on disk before the night goes on.
    if (r.out.log != nullptr) r.out.log = output::reopen_for_append("", r.out.log, r.out.log_path);
    // With a constant threshold this history is left alone.
    if (r.config.ConstantThreshold != 1) detect::reopen_threshold_history(r.pipeline.history);
    reopen_lm_history_after_meteor(r);
    if (r.new_reference_file != nullptr) {
        // The order matters: fflush hands the C library's buffer to the system, and only then can
        // fsync bring it to the disk.
        std::fflush(r.new_reference_file);
        fsync(fileno(r.new_reference_file));
    }
}

} // namespace

// Saves each waiting meteor whose turn has come by the current frame, one after the other, and
// tells whether there was one.
bool save_due(Run& r) {
    detect::SaveSchedule& save = r.detection.save;
    bool saved = false;
    while (const detect::PendingSave* due = detect::next_save_due(save, r.state.frame_counter)) {
        // Copied because `due` points at an entry of the schedule, which the next call removes.
        const detect::PendingSave meteor = *due;
        drop_next_save(save);
        // A save-until frame of 1000 reached at frame 1003 is 3 frames late, and the ring is read
        // back by that much.
        save_meteor_images(r, meteor, r.state.frame_counter - meteor.save_until_frame);
        saved = true;
    }
    if (saved) r.state.suspend_until = r.state.frame_counter; // recognition restarts next frame
    return saved;
}

} // namespace stelor::run
