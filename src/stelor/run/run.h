// Everything one run of the detection program owns: the configuration, the message output, the
// key queue and readers, the video platform, the clock, the frame time, the buffers and the run
// state. One instance lives for the whole run; the phases below take it by reference.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "common/astro/field_stars.h"
#include "common/astro/mapping_state.h"
#include "common/astro/plate.h"
#include "common/astro/plate_quality.h"
#include "common/astro/reference_settings.h"
#include "common/image/image_output_settings.h"
#include "common/image/screenshot.h"
#include "common/platform/clock_source.h"
#include "common/platform/clock_sync_status.h"
#include "common/platform/display.h"
#include "common/platform/image_buffer.h"
#include "common/platform/instance_lock.h"
#include "common/platform/key_queue.h"
#include "common/platform/local_time_setter.h"
#include "common/platform/media_clock.h"
#include "common/platform/pc_clock.h"
#include "common/platform/serial_port.h"
#include "common/platform/terminal_key_reader.h"
#include "common/platform/video_source.h"
#include "stelor/config/config_record.h"
#include "stelor/detect/detection_signals.h"
#include "stelor/detect/detection_step.h"
#include "stelor/detect/frame_ring.h"
#include "stelor/detect/pipeline_state.h"
#include "stelor/ephem/active_showers.h"
#include "stelor/flux/flux_upload.h"
#include "stelor/output/disk_space.h"
#include "stelor/output/flash_image.h"
#include "stelor/output/message_output.h"
#include "stelor/output/meteor_clips.h"
#include "stelor/output/posdat_files.h"
#include "stelor/run/command_line.h"
#include "stelor/run/fault_watch.h"
#include "stelor/run/flux_step.h"
#include "stelor/run/meteor_exchange.h"
#include "stelor/run/meteor_plot_steps.h"
#include "stelor/run/meteor_records.h"
#include "stelor/run/minute_step.h"
#include "stelor/run/run_state.h"
#include "stelor/run/screen_steps.h"
#include "stelor/run/self_test_step.h"
#include "stelor/run/status_line_step.h"
#include "stelor/run/video_signal.h"
#include "stelor/run/web_step.h"
#include "stelor/time/frame_time.h"
#include "stelor/time/time_settings.h"

namespace stelor::run {

// The frame time's view of the platform clock (the PC clock or a recorded file's media clock).
class FrameClock final : public time::LocalClock {
  public:
    explicit FrameClock(platform::Clock*& clock, double nominal_rate_hz)
        : clock_(clock), rate_hz_(nominal_rate_hz) {}
    time::PcLocalTime local_time() override;
    time::PcTimeOfDay continuous_time() override;
    void set_rate(double hz) { rate_hz_ = hz; }

  private:
    platform::Clock*& clock_;
    double rate_hz_;
};

struct Run;

// The status lines of the screen's message area (shown on the console until the screen exists).
class StatusLines final : public core::MessageSink {
  public:
    explicit StatusLines(Run& r) : r_(r) {}
    void message(const char* text) override;

  private:
    Run& r_;
};

// The detection's pings, tone and flash reports, through the run's ping port and image output.
class RunSignals final : public detect::DetectionSignals {
  public:
    explicit RunSignals(Run& r) : r_(r) {}
    void ping(const char* text) override;
    void beep() override;
    void flash(const detect::FlashReport& report) override;

  private:
    Run& r_;
};

struct Run {
    CommandLine command_line;
    config::Config config;
    output::MessageOutput out;
    RunState state;
    platform::InstanceLock instance_lock; // one run per working directory
    FaultWatch faults;

    platform::KeyQueue keys;
    platform::TerminalKeyReader key_reader;
    platform::Display display;
    platform::ImageBuffer screen; // the 1024 x 768 display buffer
    platform::VideoSource video;
    platform::SerialPort log_port;
    platform::SerialPort ping_port;

    platform::SystemClockSource clock_source;
    platform::PcClock pc_clock{clock_source};
    platform::MediaClock media_clock{clock_source};
    platform::Clock* clock = &pc_clock; // the media clock for a recorded file
    FrameClock frame_clock{clock, 25.0};
    // The frame time minus the PC clock at the last reading of the time, in hours [-12, 12): the
    // time zone, daylight saving time and drift corrections (or the video's own clock), so that
    // the waits for a clock time count on the frame time's scale.
    double frame_minus_pc_h = 0.0;
    platform::SystemLocalTimeSetter time_setter; // the drift correction sets the PC clock
    platform::KernelClockSyncQuery clock_sync;   // whether NTP keeps the clock synchronised

    time::TimeSettings time_settings;
    time::FrameTime frame_time; // its date is the calendar date (UT) of the frame
    // The night's date: names the night's folder and files (DateCorrection: a night started
    // before 12:00 is named by the day before); never the date of an instant.
    time::ObservingDate night;

    // The astrometric calibration (EquatorialCoordinates): the plate record with its reference
    // stars, the camera's mapping state, the detection settings of the reference star file and
    // the plate's quality; the coordinate grid is drawn when the file is read.
    std::unique_ptr<astro::Plate> plate;
    astro::MappingState mapping;
    core::CivilTime frame_instant; // the current frame's date and time, for the sky mapping
    astro::ReferenceSettings reference_settings;
    astro::PlateQuality plate_quality;
    platform::ImageBuffer coordinate_grid;
    platform::ImageBuffer catalog_overlay;  // the field's catalog stars (blinking stars, "X")
    platform::ImageBuffer tracing_plots[9]; // the backward tracing plots of the meteor plot
    astro::FieldStarContext field_stars;
    // The star catalog: the working directory's or the installed one, and the folders it was
    // looked for in (for the message when it is in neither).
    char catalog_path[1024] = {};
    char catalog_places[1100] = {};
    std::FILE* new_reference_file = nullptr; // the night's new reference star file, kept open
    char new_reference_path[600] = {};

    detect::FrameRing ring;
    detect::PipelineState pipeline;
    detect::PipelineSettings pipeline_settings; // built once the configuration is read           //
                                                // background, noise, thresholds and their buffers
    const std::uint8_t* work_frame = nullptr;   // the current frame at internal resolution
    const std::uint8_t* work_source = nullptr;  // the ring slot it was made from
    int grab_buffer = 0;                        // grab buffer of the running grab
    bool frame_changed = true;                  // the last frame carried a video signal
    bool relearn_noise = false;   // a frozen picture ended: the noise map is learned again
    platform::VideoFrame grabbed; // the last frame taken (its pixels are in the ring)
    SignalWatch signal_watch;     // the source's test for a video signal
    // The mean subtracted and region images are made only while the screen is to be read (a
    // display refresh, the web page's screen, a screenshot), and the screen is read once they
    // have been made for a whole refresh (DisplayRefreshRate frames): whether this frame made
    // them, for how many frames in a row, and a screenshot put off until then.
    bool window_pictures_made = true;
    int window_picture_frames = 0;
    double frame_interval_ms = 0.0; // the frame loop's time per frame, averaged
    std::chrono::steady_clock::time_point last_pass;
    bool screenshot_pending = false;
    char base_directory[512] = {}; // the night's subdirectory, ending in '/'
    char build[32] = {};           // build text of the version line
    bool video_open = false;

    StatusLines status{*this};
    RunSignals signals{*this};
    detect::DetectionState detection;
    detect::DetectionSettings detection_settings;
    detect::DetectionOutcome detected; // the detection step's result for the current frame
    stelor::output::FlashCounter flashes;
    bool first_of_recognition = false; // the first frame that detects (too low start threshold)
    MeteorEvaluator evaluator{*this};
    ephem::ActiveShowerTable showers;        // the night's active showers (EquatorialCoordinates)
    StatusRun status_line;                   // the status line (StatusInterval)
    int meteor_count = 0;                    // meteors of this run
    int meteor_number_base = 0;              // highest meteor number of the night's earlier runs
    ExchangeFiles exchange;                  // FTPdetectinfo and meteors.csv of the night
    GivenMeteorNames given_names;            // the names of the latest saved meteors
    bool images_saved = false;               // meteor images were saved in this frame
    platform::ImageBuffer meteor_frame_copy; // grab size: a frame with its time stamp
    platform::ImageBuffer meteor_sum;        // grab size: the sum image
    platform::ImageBuffer meteor_display;    // working size: the last meteor image shown
    int frame_rate = 0;                      // frames processed in the last whole second
    image::ScreenshotCounter screenshots;
    platform::ImageBuffer stamp_work; // working-size copy for the background image's time stamp
    int background_base = 0;          // minute of the day the background images count from
    int last_minute_check = -1;       // minute of the day of the last minute schedule
    StarMonitor stars;                // the star monitoring and the limiting magnitude
    MinuteConsumers minute_consumers; // the flux and upload steps of the minute
    FluxRun flux;                     // collection area, flux files, observing statistics
    output::DiskWatch disk;           // the free space of BaseDirectory and the image saving
    int clock_sync_base = 0;          // minute of the day the synchronisation attempts count from
    output::PosDatState posdat;       // the night's PosDat tables (CreatePosDatEntry)
    flux::FluxUpload upload;          // the real-time flux upload (RealTimeFluxUpload)
    screen::OperatorScreen operator_screen; // windows, panels, messages, help and screen saver
    ScreenRunState screen_run;
    MeteorPlotRun plot; // the charts of the meteor plot (EquatorialCoordinates)
    // The meteor clips' encoder thread (SaveMeteorClip).
    output::MeteorClips clips;
    // The shadow detection with its synthetic meteors (SelfTest).
    SelfTestRun self_test;
    // The built-in web page (WebServer); last, so that its server thread stops first.
    WebRun web;
};

// The image output's settings for this run (the night's directory, the video levels).
image::ImageOutputSettings image_settings(const Run& r);

// The tracks' photometry and sky positions on the current frame: the run's plate, camera
// mapping, frame instant, background ring and working frame.
detect::TrackPhotometry track_photometry(Run& r);

// Saves a screenshot of the display buffer (Alt+S); a failure is logged.
void take_screenshot(Run& r);

// Logs a text (through the message output) and shows it on the console as a status line.
void log_and_show(Run& r, const char* text);

// Shows a status text on the console only (the message area of the screen).
void show(Run& r, const char* text);

// The next key within timeout_ms (negative: no limit), from the display window's events too;
// key_none after the time-out, Enter once all key input has ended.
int next_key(Run& r, int timeout_ms);

// Waits for a key (the display window's included) until one other than the screenshot key
// comes; a stop signal ends the wait with Esc.
int wait_key(Run& r);

// Counts down on the console every 100 ms to the clock time hour:minute of the frame time's scale
// (the PC clock plus frame_minus_pc_h) with `text` (one %s for "hh:mm:ss"). True when the time
// came; false after ESC or a stop signal.
bool count_down(Run& r, int hour, int minute, const char* text);

// The PC's local date (the date of last update of the PosDat tables).
core::CivilDate pc_date(Run& r);

// Sounds the tone when `Beep` is on.
void beep(const Run& r);

// Releases the digitizer, the display and the display buffer.
void release_video_platform(Run& r);

// The fatal exit: releases the video platform, shows the whole log on the console, waits for a
// key and returns -1.
int fatal_end(Run& r);

// The phases of a run. Each returns false when the run must end with the fatal exit (its message
// is logged); run_program ties them together and returns the exit code.
bool start_up(Run& r, int argc, char** argv, int& exit_code);
bool wait_for_tape_start(Run& r);
void start_recognition(Run& r);
bool loop_pass(Run& r);
int shut_down(Run& r);

// What a program built on the run changes in it: stelor-selftest's number of synthetic meteors
// (the self test switched on, the meteors one after the other until that many were resolved) and
// the efficiency table on standard output (the console then goes to standard error).
struct ProgramOptions {
    int self_test_meteors = 0; // 0: the configuration decides
};

// The whole program: start-up, the frame loop, the shut-down. Returns the exit code.
int run_program(int argc, char** argv, const ProgramOptions& options = ProgramOptions{});

} // namespace stelor::run
