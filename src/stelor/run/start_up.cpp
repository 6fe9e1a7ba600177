// The start-up of the detection program, in its fixed order.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/astro/reference_star_reader.h"
#include "common/astro/reference_star_writer.h"
#include "common/image/bmp_import.h"
#include "common/platform/data_files.h"
#include "common/platform/key_codes.h"
#include "common/platform/sleep.h"
#include "common/platform/stop_request.h"
#include "stelor/config/config_host.h"
#include "stelor/config/config_reader.h"
#include "stelor/config/log_encoding.h"
#include "stelor/config/program_version.h"
#include "stelor/detect/raw_window_band.h"
#include "stelor/ephem/observing_schedule.h"
#include "stelor/ephem/shower_list.h"
#include "stelor/output/clock_correction.h"
#include "stelor/output/console_text.h"
#include "stelor/output/log_file.h"
#include "stelor/output/old_log.h"
#include "stelor/run/disk_step.h"
#include "stelor/run/meteor_list_completion.h"
#include "stelor/run/night_meteor_number.h"
#include "stelor/run/run.h"
#include "stelor/run/start_time.h"
#include "stelor/run/take_frame.h"
#include "stelor/run/time_step.h"
#include "stelor/run/video_source_line.h"

namespace stelor::run {

namespace {

// Step 1: the key reader and the start directory, the whole path of the working directory. A
// working directory whose path cannot be read is said on the console and ends the start.
bool start_keys_and_directory(Run& r) {
    r.key_reader.start(STDIN_FILENO, r.keys);
    platform::install_stop_handlers();
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        r.out.console_print("ERROR: Could not read the working directory: %s!\n",
                            std::strerror(errno));
        return false;
    }
    std::size_t n = std::strlen(cwd);
    std::snprintf(r.state.start_directory, sizeof r.state.start_directory, "%s%s", cwd,
                  (n > 0 && cwd[n - 1] == '/') ? "" : "/");
    const platform::DataPlaces places = platform::data_places(r.state.start_directory);
    if (!platform::find_data_file(places, astro::kCatalogFileName, r.catalog_path,
                                  sizeof r.catalog_path)) {
        platform::missing_places_text(places, r.catalog_places, sizeof r.catalog_places);
    }
    r.field_stars.catalog_path = r.catalog_path;
    return true;
}

// Opens and configures a serial port, printing the console warnings of a failure.
bool open_port(Run& r, platform::SerialPort& port, int number) {
    char device[300];
    if (!platform::serial_device_path(number, config::serial_device(r.config, number), device,
                                      sizeof device) ||
        !port.open(device)) {
        r.out.console_print("WARNING: Could not open serial port!\n");
        return false;
    }
    if (!port.configure()) {
        r.out.console_print("WARNING: Could not configure the serial port!\n");
        port.close();
        return false;
    }
    return true;
}

// The log output port. The port's device may be configured (`SerialDevice<n>`), so it opens
// once the configuration is read; it then receives the log written so far.
void open_log_port(Run& r) {
    if (r.state.output_port == 0) return;
    if (!open_port(r, r.log_port, r.state.output_port)) return;
    std::FILE* f = std::fopen(r.out.log_path, "rb");
    if (f != nullptr) {
        char block[256];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) r.log_port.write(block, n);
        std::fclose(f);
    }
    r.out.port = &r.log_port;
}

// The working directory belongs to one run at a time: a second run there would overwrite the
// first one's log, meteor files and flat field. A directory where no lock file can be made (read
// only) runs unguarded after a warning.
bool claim_working_directory(Run& r) {
    char path[sizeof r.state.start_directory + 16];
    std::snprintf(path, sizeof path, "%sstelor.lck", r.state.start_directory);
    switch (r.instance_lock.acquire(path)) {
    case platform::InstanceLock::Result::acquired:
        return true;
    case platform::InstanceLock::Result::held:
        r.out.console_print("ERROR: Stelor is already running in '%s' (process %ld)!\n",
                            r.state.start_directory,
                            static_cast<long>(r.instance_lock.holder_pid()));
        return false;
    case platform::InstanceLock::Result::not_file:
        r.out.console_print("ERROR: Lock file '%s' is not a regular file!\n", path);
        return false;
    case platform::InstanceLock::Result::no_file:
        r.out.console_print("WARNING: Could not create the lock file '%s'!\n", path);
        return true;
    }
    return true;
}

// The log: never a directory or the configuration file, and an old log is never overwritten.
// `dropped` receives the line to log once the log's header is written when an old log's name
// had to be reused.
bool start_log(Run& r, char* dropped, std::size_t dropped_size) {
    const char* log_path = r.command_line.log_path;
    return output::log_path_usable(log_path, r.command_line.config_path, r.out) &&
           output::keep_or_refuse_old_log(log_path, r.out, dropped, dropped_size) &&
           output::open_log(r.out, log_path);
}

// Step 4: the frame ring first, then the other buffers.
bool allocate_buffers(Run& r) {
    r.out.print("Allocating resources ... ");
    const int s = r.state.scale;
    if (!r.ring.allocate(r.config.FrameBufferCount, s * r.state.width, s * r.state.height)) {
        r.out.print("\nERROR: Could not allocate enough memory for image buffers.\n");
        return false;
    }
    float star_diameter = r.reference_settings.max_star_diameter_px > 0.0f
                              ? r.reference_settings.max_star_diameter_px
                              : 5.0f;
    if (!detect::allocate_pipeline(r.pipeline, r.state.width, r.state.height, s,
                                   r.config.DarkField[0] != '\0') ||
        !r.stamp_work.allocate(r.state.width, r.state.height) ||
        !r.meteor_frame_copy.allocate(s * r.state.width, s * r.state.height) ||
        !r.meteor_sum.allocate(s * r.state.width, s * r.state.height) ||
        !r.meteor_display.allocate(r.state.width, r.state.height) ||
        !detect::start_detection(r.detection, r.state.width, r.state.height, star_diameter)) {
        r.out.print("\nERROR: Could not allocate enough memory for internal buffers.\n");
        return false;
    }
    return true;
}

// Step 5: display, digitizer and the display buffer.
bool allocate_video_platform(Run& r) {
    r.display.open("stelor", r.config.DisplayWindow != 0, r.keys);
    platform::VideoStandard standard = r.config.VideoSignalType == config::signal_ntsc
                                           ? platform::VideoStandard::ntsc
                                           : platform::VideoStandard::pal;
    if (!r.video.open(r.config.VideoInput, standard, r.state.scale, r.out)) return false;
    r.video_open = true;
    if (!r.screen.allocate(platform::display_width, platform::display_height)) {
        r.out.print("\nERROR: Could not allocate video resources!\n");
        return false;
    }
    r.display.select(r.screen.view());
    if (r.video.is_recorded()) r.clock = &r.media_clock;
    r.signal_watch = signal_watch(signal_test_for(r.video.kind(), r.video.is_analogue()),
                                  r.video.frame_period());
    r.frame_clock.set_rate(standard == platform::VideoStandard::pal ? 25.0 : 29.97);
    r.out.print("ok!\n");
    return true;
}

// Step 6: the synchronisation attempt or the drift correction of the PC clock; the PC clock
// takes a new time at once.
void clock_step(Run& r) {
    output::ClockCorrectionSettings settings;
    settings.clock_sync = r.config.ClockSync == 1;
    settings.drift_s_per_hour = r.config.TimeDriftCorrection;
    char marker[sizeof r.state.start_directory + 64];
    std::snprintf(marker, sizeof marker, "%s%s", r.state.start_directory,
                  output::drift_marker_name);
    settings.marker_path = marker;
    if (output::start_up_clock_step(settings, {r.pc_clock, r.time_setter, r.clock_sync}, r.out)) {
        r.pc_clock.calibrate();
    }
}

// Steps 7 and 8: the input mask and the flat field with its accumulator; without an old flat
// field the noise map is learned from scratch first (initialising).
bool read_input_images(Run& r) {
    if (!detect::start_input_mask(r.pipeline, r.pipeline_settings, r.out) ||
        !detect::start_flat_field_state(r.pipeline, r.pipeline_settings, r.out)) {
        return false;
    }
    return true;
}

// Step 10: the dark field, when one is configured.
bool read_dark_field(Run& r) {
    if (r.config.DarkField[0] == '\0') return true;
    image::BmpImport import;
    image::VideoSettings current{r.video.brightness(), r.video.contrast()};
    if (r.reference_settings.video_brightness >= 0) {
        current.brightness = r.reference_settings.video_brightness;
    }
    if (r.reference_settings.video_contrast >= 0)
        current.contrast = r.reference_settings.video_contrast;
    return detect::start_dark_field(r.pipeline, r.pipeline_settings, import, current, r.out);
}

// Step 9: the reference star file with its plate constants, the calibration report and the
// coordinate grid.
bool read_astrometry(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return true;
    r.plate.reset(new (std::nothrow) astro::Plate());
    bool plots = true;
    for (platform::ImageBuffer& plot : r.tracing_plots) {
        plots = plots && plot.allocate(r.state.width, r.state.height);
    }
    if (!r.plate || !plots || !r.coordinate_grid.allocate(r.state.width, r.state.height) ||
        !r.catalog_overlay.allocate(r.state.width, r.state.height)) {
        r.out.print("\nERROR: Could not allocate enough memory for internal buffers.\n");
        return false;
    }
    if (!allocate_star_monitor(r)) return false;
    astro::ReferenceRead read{r.mapping, r.reference_settings, r.plate_quality, r.frame_instant};
    if (!astro::read_reference_stars(r.config.ReferenceStars, *r.plate, read,
                                     r.coordinate_grid.view(), r.out)) {
        return false;
    }
    // The plate gives the field of view the velocities and distances of the run are scaled by.
    r.config.FrameSize = r.plate_quality.frame_size_deg;
    if (r.plate_quality.mean_l1o_arcmin > 10.0f) {
        r.out.print("WARNING: Poor astrometry with mean squared L1O error >10'!\n\n");
        r.state.start_warnings |= warning_poor_astrometry;
    }
    return true;
}

// Step 11: the digitizer settles over three frames. The reference star file may give the video
// levels the camera was calibrated with.
void initialise_frame_grabber(Run& r) {
    r.out.print("Initializing framegrabber ... ");
    if (r.reference_settings.video_brightness >= 0) {
        r.video.set_brightness(r.reference_settings.video_brightness);
    }
    if (r.reference_settings.video_contrast >= 0) {
        r.video.set_contrast(r.reference_settings.video_contrast);
    }
    if (r.video.brightness() == 128 && r.video.contrast() == 128) {
        r.state.start_warnings |= warning_default_video_settings;
    }
    start_grabbing(r);
    // A capture device settles over three frames. A recorded video has nothing to settle: all its
    // frames belong to the night, and its tape time counts from its first frame.
    if (!r.video.is_recorded()) {
        for (int i = 0; i < 3; ++i) take_frame(r);
    }
    r.out.print("ok!\n");
    VideoSourceShape shape;
    shape.source_width = r.video.source_width();
    shape.source_height = r.video.source_height();
    shape.period_num = r.video.frame_period().num;
    shape.period_den = r.video.frame_period().den;
    shape.grab_width = r.video.width();
    shape.grab_height = r.video.height();
    char line[output::MessageOutput::text_capacity];
    format_video_source_line(line, sizeof line, shape, r.out.log_utf8);
    r.out.print("%s", line);
}

// Step 12: the serial ping port.
void open_ping_port(Run& r) {
    if (r.config.SendSerialPing != 1) return;
    open_port(r, r.ping_port, r.config.SerialPingPort);
    r.out.print("Initializing serial port ... ok!\n");
}

// Step 13: the start warnings in the message area.
void show_start_warnings(Run& r) {
    if (r.state.start_warnings & warning_poor_astrometry) {
        show(r, "WARNING: Poor astrometry with l1o error >10'!");
    }
    if (r.state.start_warnings & warning_default_video_settings) {
        show(r, "WARNING: Default settings (128) for brightness and contrast!");
    }
}

// Step 14: the first frame at internal resolution, the start of the mean background, and the
// frame on the display with the input mask applied.
void show_first_frame(Run& r) {
    take_frame(r);
    r.work_source = r.ring.newest();
    r.work_frame = reduce_to_work(r.pipeline, r.work_source);
    detect::start_pipeline_background(r.pipeline, r.work_frame, r.pipeline_settings);
    const int count = r.state.width * r.state.height;
    std::unique_ptr<std::uint8_t[]> shown(new (std::nothrow) std::uint8_t[count]);
    if (shown) {
        detect::apply_input_mask(r.work_frame, r.pipeline.input_mask.get(), count, shown.get());
        show_raw_windows(r, shown.get());
    }
    r.display.refresh_now();
}

// Ends the start-up after ESC during the wait for the start time.
void user_interrupt(Run& r) {
    r.out.print("user interrupt!\n");
    r.config.QuitBehaviour = static_cast<int>(config::Quit::without_confirmation);
    release_video_platform(r);
    output::LogCopyPlace nowhere;
    output::close_log(r.out, false, false, nowhere);
}

// Step 15: with WaitForDusk the schedule gives the start time (dusk); recognition starts at once
// when it passed less than half an hour ago, else the countdown runs until it comes. Returns
// false for a fatal refusal of the schedule or ESC (exit_code tells which).
bool wait_for_start_time(Run& r, int& exit_code) {
    if (r.config.WaitForDusk != 1) return true;
    ephem::NightPlan plan;
    // The frame time, as recognition will count it: a station clock on CET with
    // TimeZoneCorrection -1 decides dark or not in the corrected time, as its night report does.
    read_waiting_time(r);
    core::CivilTime now = ephem::night_clock(r.frame_time);
    if (!ephem::plan_night(*r.plate, r.mapping, now, r.config, r.state.start_directory, r.out,
                           plan)) {
        exit_code = fatal_end(r);
        return false;
    }
    if (!plan.wait_for_start) return true;
    double d = hours_until(plan.start_hour, plan.start_minute, now.hour, now.minute, now.seconds);
    if (starts_at_once(d)) return true;
    r.out.print("Waiting for recognition start time %02i:%02i ... ", plan.start_hour,
                plan.start_minute);
    char line[96];
    std::snprintf(line, sizeof line, "WARNING: Wait for recognition start time %02i:%02i",
                  plan.start_hour, plan.start_minute);
    show(r, line);
    r.web.waiting = web::RunPhase::waiting_for_dusk;
    const bool came = count_down(r, plan.start_hour, plan.start_minute,
                                 "Stelor starts in %s. Press ESC to quit!");
    r.web.waiting = web::RunPhase::starting;
    if (!came) {
        user_interrupt(r);
        exit_code = -1;
        return false;
    }
    return true;
}

// Step 16: the meteor shower list and the night's active showers.
bool read_showers(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return true;
    // The list wants the calendar date of the clock time, not the night's name.
    const core::CivilDate today = r.frame_time.date.date;
    double hours = r.frame_time.hour + r.frame_time.minute / 60.0 + r.frame_time.seconds / 3600.0;
    return ephem::read_shower_list(r.state.start_directory, today, hours,
                                   r.config.DateCorrection == 1, *r.plate, r.showers, r.out);
}

// Step 16: the catalog stars of the field, down to the plate's nominal limiting magnitude,
// drawn into the catalog overlay; stars are marked only where the input mask lets the sky in.
void draw_catalog_overlay(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return;
    astro::FieldStarContext& c = r.field_stars;
    c.field_deg = r.plate_quality.frame_size_deg;
    c.width = r.state.width;
    c.height = r.state.height;
    core::GreyView overlay = r.catalog_overlay.view();
    platform::copy_from_bytes(overlay, r.pipeline.input_mask.get(),
                              static_cast<std::size_t>(r.state.width) * r.state.height);
    int count = 10; // above 9: drawing stops at the first star fainter than the limit
    astro::field_stars(*r.plate, r.mapping, r.frame_instant, c, &overlay, nullptr,
                       r.plate->nominal_limiting_mag, count, nullptr);
}

// Step 16's schedule: the Sun and the Moon for the night, the refusals and the corrected end
// and restart times.
bool plan_the_night(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return true;
    ephem::NightPlan plan;
    if (!ephem::plan_recognition_night(*r.plate, r.mapping, r.frame_time, r.config,
                                       r.state.start_directory, r.out, plan)) {
        return false;
    }
    char text[96];
    ephem::end_time_warning_text(plan, r.config, text, sizeof text);
    if (text[0] != '\0') {
        show(r, text);
        r.state.end_time_from_sun = true;
    }
    ephem::restart_time_warning_text(plan, r.config, text, sizeof text);
    if (text[0] != '\0') show(r, text);
    refresh_end_time(r);
    return true;
}

// Step 18: the night's subdirectory of BaseDirectory, tested for writing.
bool create_night_directory(Run& r) {
    const char* digits = r.night.text_compact;
    r.out.print("Creating auto-subdirectory '%s' ... ", digits);
    std::snprintf(r.base_directory, sizeof r.base_directory, "%s%s", r.config.BaseDirectory,
                  digits);
    struct stat info;
    if (mkdir(r.base_directory, 0777) != 0 &&
        (errno != EEXIST || stat(r.base_directory, &info) != 0 || !S_ISDIR(info.st_mode))) {
        if (errno == EEXIST) errno = ENOTDIR;
        r.out.print("\nERROR: Could not create auto-subdirectory '%s': %s!\n", r.base_directory,
                    std::strerror(errno));
        return false;
    }
    std::size_t n = std::strlen(r.base_directory);
    if (n + 1 < sizeof r.base_directory) std::strcat(r.base_directory, "/");
    r.out.print("ok!\n");
    char test[600];
    std::snprintf(test, sizeof test, "%sstelor.tmp", r.base_directory);
    std::FILE* f = std::fopen(test, "w");
    if (f == nullptr || std::fclose(f) != 0 || std::remove(test) != 0) {
        r.out.print("ERROR: Could not write to base directory '%s'!\n", r.base_directory);
        return false;
    }
    return true;
}

// Step 19: the PosDat tables in the night's directory, dated by the night's date.
bool start_posdat_tables(Run& r) {
    if (r.config.CreatePosDatEntry != 1 || !r.plate) return true;
    output::PosDatStart start;
    start.directory = r.base_directory;
    start.night = r.night.date;
    start.date_correction = r.config.DateCorrection == 1;
    start.today = pc_date(r);
    start.site_code = r.plate->site_code;
    start.tangent_ra_rad = r.plate->alpha0_rad;
    start.tangent_dec_rad = r.plate->delta0_rad;
    return output::start_posdat(r.posdat, start, r.out);
}

// The backward tracing file in the night's directory; an existing image is kept as .bak.
bool create_tracing_file(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return true;
    r.out.print("Creating backward tracing file '%s' ... ", r.config.TracingImage);
    char path[900], backup[900];
    std::snprintf(path, sizeof path, "%s%s", r.base_directory, r.config.TracingImage);
    std::snprintf(backup, sizeof backup, "%s", path);
    char* dot = std::strrchr(backup, '.');
    char* slash = std::strrchr(backup, '/');
    if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
    std::strncat(backup, ".bak", sizeof backup - std::strlen(backup) - 1);
    bool renamed = false;
    // An empty file is the mark of an earlier start that never reached the end of its night: the
    // backup then still holds the last image and is kept.
    struct stat existing {};
    if (stat(path, &existing) == 0 && existing.st_size > 0) {
        std::remove(backup);
        renamed = std::rename(path, backup) == 0;
    }
    // The test of writability is a temporary file beside it: the image itself appears only when
    // the end of the night has written it whole, so that a kill or a full disk never leaves an
    // empty image under its name.
    char probe[912];
    std::snprintf(probe, sizeof probe, "%s.tmp", path);
    std::FILE* f = std::fopen(probe, "wb");
    const bool writable = f != nullptr && std::fclose(f) == 0;
    std::remove(probe);
    if (!writable) {
        r.out.print("\nERROR: Could not open backward tracing file '%s' for write!\n",
                    r.config.TracingImage);
        return false;
    }
    r.out.print("ok!\n");
    if (renamed) {
        r.out.print("WARNING: The existing file '%s' was renamed to '%s'!\n", path, backup);
    }
    return true;
}

// Step 23: the night's new reference star file, never the input file itself; it stays open.
bool create_new_reference_file(Run& r) {
    if (r.config.EquatorialCoordinates != 1) return true;
    const core::CivilDate& d = r.night.date;
    char name[300];
    astro::new_reference_file_name(d.year, d.month, d.day, r.config.ReferenceStars, name,
                                   sizeof name);
    r.out.print("Creating new reference star file '%s' ... ", name);
    const int length = std::snprintf(r.new_reference_path, sizeof r.new_reference_path, "%s%s",
                                     r.base_directory, name);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof r.new_reference_path) {
        r.new_reference_file = std::fopen(r.new_reference_path, "w");
    }
    if (r.new_reference_file == nullptr) {
        r.out.print("\nERROR: Could not open new reference star file '%s' for write!\n", name);
        return false;
    }
    r.out.print("ok!\n");
    return true;
}

// The meteor clips' encoder thread (SaveMeteorClip): the grab size at the video standard's rate;
// a thread that does not start switches the clips off.
void start_clips(Run& r) {
    // A clip still written to a minute ago may be a station's that shares the base directory.
    constexpr long clip_busy_seconds = 60;
    stelor::output::remove_stale_clip_parts(r.base_directory, clip_busy_seconds, r.out);
    if (r.config.SaveMeteorClip != 1) return;
    platform::ClipSettings clip;
    clip.width = r.state.scale * r.state.width;
    clip.height = r.state.scale * r.state.height;
    const bool ntsc = r.config.VideoSignalType == config::signal_ntsc;
    clip.rate_num = ntsc ? 30000 : 25;
    clip.rate_den = ntsc ? 1001 : 1;
    clip.quality = r.config.MeteorClipQuality;
    r.out.print("Starting the meteor clip encoder (%s) ... ", platform::clip_codec_name());
    const int reserved = std::min(r.config.SavePreFrameCount + r.config.SavePostFrameCount + 50,
                                  stelor::output::max_saved_frames);
    if (!r.clips.start(clip, reserved, r.out)) {
        r.config.SaveMeteorClip = 0;
        return;
    }
    r.out.print("ok!\n");
}

// Step 26: the real-time flux upload; a poor calibration or a failed start switches it off for
// the night.
void start_upload(Run& r) {
    if (r.config.RealTimeFluxUpload != 1 || !r.plate) return;
    if (r.plate_quality.mean_l1o_arcmin > 10.0f) {
        r.out.print("WARNING: No real time flux upload because of poor astrometry!\n");
        r.config.RealTimeFluxUpload = 0;
        return;
    }
    r.out.print("Initializing real time flux upload ... ");
    flux::UploadStart start;
    start.working_directory = r.state.start_directory;
    start.base_directory = r.base_directory;
    start.camera = r.config.CameraName;
    start.night = r.night.date;
    const astro::Plate& p = *r.plate;
    start.field.site_code = p.site_code;
    start.field.longitude_deg = p.longitude_deg;
    start.field.latitude_deg = p.latitude_deg;
    start.field.altitude_m = p.altitude_m;
    start.field.nominal_limiting_mag = p.nominal_limiting_mag;
    start.field.centre_alt_deg = p.centre_alt_deg;
    start.field.centre_az_deg = p.centre_az_deg;
    start.field.field_area_deg2 = p.field_area_deg2;
    start.field.collection_area_km2 = p.collection_area_km2;
    char warning[300];
    if (!flux::start_flux_upload(r.upload, start, warning, sizeof warning, r.out)) {
        r.out.print("\n%s\n", warning);
        r.config.RealTimeFluxUpload = 0;
        return;
    }
    r.out.print("ok!\n");
}

} // namespace

bool start_up(Run& r, int argc, char** argv, int& exit_code) {
    exit_code = -1;
    config::format_build_text(r.build, sizeof r.build);
    const InfoRequest info = info_request(argc, argv);
    if (info != InfoRequest::none) {
        // Printed at once, before any key reader or file: nobody needs to press a key.
        char text[1400];
        if (info == InfoRequest::help) {
            help_text(r.build, text, sizeof text);
        } else {
            std::snprintf(text, sizeof text, "Stelor V%s (%s)\n", config::program_version, r.build);
        }
        std::fputs(text, stdout);
        exit_code = std::fflush(stdout) == 0 ? 0 : 1;
        return false;
    }
    if (!start_keys_and_directory(r)) return false;
    r.out.console_utf8 =
        output::locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    if (!parse_command_line(argc, argv, r.command_line)) {
        char usage[1024];
        usage_text(r.build, usage, sizeof usage);
        std::fputs(usage, r.out.console);
        std::fflush(r.out.console);
        wait_key(r);
        return false;
    }
    r.state.output_port = r.command_line.output_port;
    r.state.parallel_port = r.command_line.standard_output;
    char dropped_log[1400] = {};
    if (!claim_working_directory(r) || !start_log(r, dropped_log, sizeof dropped_log)) return false;
    r.out.to_standard_output = r.state.parallel_port;

    config::PosixConfigHost host;
    config::ReadRequest request;
    request.path = r.command_line.config_path;
    request.log_port = r.state.output_port;
    request.start_directory = r.state.start_directory;
    request.now = config::local_date_time_now();
    // The log's encoding holds from the summary on; the console follows it.
    r.out.log_utf8 = config::log_encoding_of_file(request.path) == config::log_encoding_utf8;
    r.out.console_utf8 = r.out.log_utf8;
    const bool config_read = config::read_config_file(r.config, request, r.out, host);
    if (dropped_log[0] != '\0') r.out.print("%s", dropped_log);
    if (!config_read) {
        exit_code = fatal_end(r);
        return false;
    }
    open_log_port(r);
    // The calendar the PC clock is read in: a Linux system clock keeps UT, the time zone only
    // shows it; a clock set to local time is read as such and corrected by TimeZoneCorrection.
    const platform::Calendar calendar = r.config.PCClockTime == config::pc_clock_local
                                            ? platform::Calendar::local
                                            : platform::Calendar::ut;
    r.pc_clock.set_calendar(calendar);
    r.media_clock.set_calendar(calendar);

    r.state.restart = r.config.AutoRestart == 1;
    const bool pal = r.config.VideoSignalType != config::signal_ntsc;
    r.state.width = pal ? 384 : 320;
    r.state.height = pal ? 288 : 240;
    r.state.scale = r.config.grab_scale;
    r.pipeline_settings = detect::pipeline_settings(r.config);

    if (!allocate_buffers(r) || !allocate_video_platform(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    clock_step(r);
    if (!read_input_images(r) || !read_astrometry(r) || !start_collection_area(r) ||
        !read_dark_field(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    r.detection_settings = detect::detection_settings(r.config, r.state.height);
    if (!allocate_self_test(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    initialise_frame_grabber(r);
    open_ping_port(r);
    if (!build_operator_screen(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    start_web_page(r);
    show_start_warnings(r);
    show_first_frame(r);
    if (!wait_for_start_time(r, exit_code)) return false;

    start_frame_time(r);
    if (!read_showers(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    draw_catalog_overlay(r);
    if (!plan_the_night(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    if (r.config.AutoConfiguration == 1) {
        std::snprintf(r.config.TracingImage, sizeof r.config.TracingImage, "%s.bmp",
                      r.night.text_compact);
    }
    if (!create_night_directory(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    check_disk_before_night(r);
    if (!start_posdat_tables(r) || !create_tracing_file(r) ||
        !detect::start_threshold_history(r.pipeline, r.pipeline_settings, r.out) ||
        !create_new_reference_file(r) || !create_lm_history_file(r) || !create_self_test_file(r) ||
        !start_flux_files(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    complete_meteor_list(r.base_directory, r.out);
    r.meteor_number_base = highest_meteor_number(r.base_directory);
    start_upload(r);
    start_clips(r);
    exit_code = 0;
    return true;
}

} // namespace stelor::run
