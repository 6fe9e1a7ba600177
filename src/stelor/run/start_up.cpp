// The start-up of the detection program, in its fixed order.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/platform/stop_request.h"
#include "stelor/config/config_host.h"
#include "stelor/config/config_reader.h"
#include "stelor/config/program_version.h"
#include "stelor/output/console_text.h"
#include "stelor/output/log_file.h"
#include "stelor/output/old_log.h"
#include "stelor/run/night_date.h"
#include "stelor/run/reduce_frame.h"
#include "stelor/run/run.h"
#include "stelor/run/take_frame.h"
#include "stelor/run/time_step.h"

namespace stelor::run {

namespace {

// Step 1: the key reader and the start directory.
void start_keys_and_directory(Run& r) {
    r.key_reader.start(STDIN_FILENO, r.keys);
    platform::install_stop_handlers();
    char cwd[240];
    if (getcwd(cwd, sizeof cwd) == nullptr) std::snprintf(cwd, sizeof cwd, ".");
    std::size_t n = std::strlen(cwd);
    std::snprintf(r.state.start_directory, sizeof r.state.start_directory, "%s%s", cwd,
                  (n > 0 && cwd[n - 1] == '/') ? "" : "/");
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
    r.out.port_fd = r.log_port.fd();
}

// Step 4: the frame ring first, then the other buffers.
bool allocate_buffers(Run& r) {
    r.out.print("Allocating resources ... ");
    const int s = r.state.scale;
    if (!r.ring.allocate(r.config.FrameBufferCount, s * r.state.width, s * r.state.height)) {
        r.out.print("\nERROR: Could not allocate enough memory for image buffers.\n");
        return false;
    }
    if (s == 2) {
        std::size_t size = static_cast<std::size_t>(r.state.width) * r.state.height;
        r.averaged.reset(new (std::nothrow) std::uint8_t[size]());
        if (!r.averaged) {
            r.out.print("\nERROR: Could not allocate enough memory for internal buffers.\n");
            return false;
        }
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
    r.frame_clock.set_rate(standard == platform::VideoStandard::pal ? 25.0 : 29.97);
    r.out.print("ok!\n");
    return true;
}

// Step 11: the digitizer settles over three frames.
void initialise_frame_grabber(Run& r) {
    r.out.print("Initializing framegrabber ... ");
    if (r.video.brightness() == 128 && r.video.contrast() == 128) {
        r.state.start_warnings |= warning_default_video_settings;
    }
    start_grabbing(r);
    for (int i = 0; i < 3; ++i) take_frame(r);
    r.out.print("ok!\n");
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

// Step 14: the first frame at internal resolution on the display.
void show_first_frame(Run& r) {
    take_frame(r);
    r.work_frame = reduce_frame(r.ring.newest(), r.state.scale, r.state.width, r.state.height,
                                r.averaged.get());
    platform::put_bytes(r.screen.view(), 0, 0, r.state.width, r.state.height, r.work_frame);
    r.display.refresh_now();
}

// Step 18: the night's subdirectory of BaseDirectory, tested for writing.
bool create_night_directory(Run& r) {
    const char* digits = r.frame_time.date.text_compact;
    r.out.print("Creating auto-subdirectory '%s' ... ", digits);
    std::snprintf(r.base_directory, sizeof r.base_directory, "%s%s", r.config.BaseDirectory,
                  digits);
    if (mkdir(r.base_directory, 0777) != 0 && errno != EEXIST) {
        // The write test below reports it.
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

} // namespace

bool start_up(Run& r, int argc, char** argv, int& exit_code) {
    exit_code = -1;
    start_keys_and_directory(r);
    config::format_build_text(r.build, sizeof r.build);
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
    output::keep_old_log(r.command_line.log_path, nullptr, 0);
    if (!output::open_log(r.out, r.command_line.log_path)) return false;
    r.out.to_standard_output = r.state.parallel_port;

    config::PosixConfigHost host;
    config::ReadRequest request;
    request.path = r.command_line.config_path;
    request.log_port = r.state.output_port;
    request.start_directory = r.state.start_directory;
    request.now = config::local_date_time_now();
    if (!config::read_config_file(r.config, request, r.out, host)) {
        exit_code = fatal_end(r);
        return false;
    }
    open_log_port(r);

    r.state.restart = r.config.AutoRestart == 1;
    const bool pal = r.config.VideoSignalType != config::signal_ntsc;
    r.state.width = pal ? 384 : 320;
    r.state.height = pal ? 288 : 240;
    r.state.scale = r.config.grab_scale;

    if (!allocate_buffers(r) || !allocate_video_platform(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    initialise_frame_grabber(r);
    open_ping_port(r);
    show_start_warnings(r);
    show_first_frame(r);

    start_frame_time(r);
    if (r.config.AutoConfiguration == 1) {
        std::snprintf(r.config.TracingImage, sizeof r.config.TracingImage, "%s.bmp",
                      r.frame_time.date.text_compact);
    }
    if (!create_night_directory(r)) {
        exit_code = fatal_end(r);
        return false;
    }
    exit_code = 0;
    return true;
}

} // namespace stelor::run
