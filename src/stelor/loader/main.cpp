// stelor-loader: starts the detection program with STELOR=COM and acts on its exit code:
// 100 starts it again, 99 keeps the log under the next numbered name and starts it again, 1 runs
// the shutdown command, 0 and -1 end the loader with that code. A program that dies from a
// signal is started again after a pause that grows with the failures in a row, and no two
// starts come closer than the restart pause. A start that ends with -1 because the video input
// could not be opened (a camera not up yet at boot) is tried again a few times after a pause.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "stelor/config/program_version.h"
#include "stelor/loader/loader_action.h"
#include "stelor/output/old_log.h"

extern char** environ;

namespace {

// The loader's only shared state: the running child, and the stop request of SIGINT, SIGTERM or
// SIGHUP, which a signal handler can reach in no other way.
volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t stop_signal = 0;

void forward_signal(int sig) {
    stop_signal = sig;
    if (child_pid > 0) kill(static_cast<pid_t>(child_pid), sig);
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: stelor-loader [--stelor PROGRAM] [--shutdown-command CMD] "
                 "[--restart-pause SECONDS] [--camera-retries N] [--camera-pause SECONDS] "
                 "filename.cfg filename.log [com1 | com2 | lpt]\n"
                 "  --stelor PROGRAM         the detection program (default: stelor beside the "
                 "loader, else from PATH)\n"
                 "  --shutdown-command CMD   run for exit code 1 (default: systemctl poweroff; "
                 "empty: only log)\n"
                 "  --restart-pause SECONDS  the shortest time between two starts, and the first "
                 "pause after a crash (default 5)\n"
                 "  --camera-retries N       starts tried again when the video input could not "
                 "be opened (default 5)\n"
                 "  --camera-pause SECONDS   the pause before each of those (default 60)\n"
                 "  --help, --version        print this text or the version and end\n");
}

// Reads a number of seconds in [0, 3600] from text; false when it is not one.
bool read_seconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && seconds >= 0.0 && seconds <= 3600.0;
}

// The last part of the log file (at most size - 1 bytes) into text; empty when it is unreadable.
void read_log_tail(const char* path, char* text, std::size_t size) {
    text[0] = '\0';
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long length = std::ftell(f);
        const long start =
            length > static_cast<long>(size - 1) ? length - static_cast<long>(size - 1) : 0;
        if (length >= 0 && std::fseek(f, start, SEEK_SET) == 0) {
            const std::size_t n = std::fread(text, 1, size - 1, f);
            text[n] = '\0';
        }
    }
    std::fclose(f);
}

// Says why the loader ends after a run that asked for no restart: the exit code and, for a
// start-up error, the log's last error line.
void report_finish(int code, const char* log_path) {
    if (code != -1) {
        std::fprintf(stderr, "stelor-loader: stelor ended with exit code %d; no restart\n", code);
        return;
    }
    char tail[4096], error[400];
    read_log_tail(log_path, tail, sizeof tail);
    if (stelor::loader::last_error_line(tail, error, sizeof error)) {
        std::fprintf(stderr, "stelor-loader: stelor ended with -1 (%s); no restart\n", error);
    } else {
        std::fprintf(stderr,
                     "stelor-loader: stelor ended with -1 (no error in the log '%s'); no "
                     "restart\n",
                     log_path);
    }
}

double monotonic_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Sleeps for the given seconds unless a stop signal comes first. False when it did.
bool pause_unless_stopped(double seconds) {
    const double until = monotonic_seconds() + seconds;
    for (;;) {
        if (stop_signal != 0) return false;
        const double left = until - monotonic_seconds();
        if (left <= 0.0) return true;
        const long step_ns = left < 0.1 ? static_cast<long>(left * 1e9) : 100000000L;
        timespec t{0, step_ns};
        nanosleep(&t, nullptr);
    }
}

// The detection program beside this executable, or the bare name for a PATH search.
void default_program(char* out, std::size_t size) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        char* slash = std::strrchr(self, '/');
        if (slash != nullptr) {
            *slash = '\0';
            int n = std::snprintf(out, size, "%s/stelor", self);
            if (n > 0 && static_cast<std::size_t>(n) < size && access(out, X_OK) == 0) return;
        }
    }
    std::snprintf(out, size, "stelor");
}

// Runs argv to its end and returns its wait status, or -1 when it could not be started.
int run_and_wait(char* const* argv) {
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (err != 0) {
        std::fprintf(stderr, "stelor-loader: could not start '%s': %s\n", argv[0],
                     std::strerror(err));
        return -1;
    }
    child_pid = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    child_pid = 0;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    char program[PATH_MAX];
    default_program(program, sizeof program);
    const char* shutdown_command = "systemctl poweroff";
    double restart_pause_s = 5.0;
    int camera_retries = 5;
    double camera_pause_s = 60.0;
    int first = 1;
    while (first < argc && std::strncmp(argv[first], "--", 2) == 0) {
        const bool has_value = first + 1 < argc;
        if (std::strcmp(argv[first], "--help") == 0) {
            usage(stdout);
            return 0;
        } else if (std::strcmp(argv[first], "--version") == 0) {
            std::printf("stelor-loader V%s\n", stelor::config::program_version);
            return 0;
        } else if (std::strcmp(argv[first], "--stelor") == 0 && has_value) {
            std::snprintf(program, sizeof program, "%s", argv[first + 1]);
        } else if (std::strcmp(argv[first], "--shutdown-command") == 0 && has_value) {
            shutdown_command = argv[first + 1];
        } else if (std::strcmp(argv[first], "--restart-pause") == 0 && has_value) {
            if (!read_seconds(argv[first + 1], restart_pause_s)) {
                usage(stderr);
                return 2;
            }
        } else if (std::strcmp(argv[first], "--camera-pause") == 0 && has_value) {
            if (!read_seconds(argv[first + 1], camera_pause_s)) {
                usage(stderr);
                return 2;
            }
        } else if (std::strcmp(argv[first], "--camera-retries") == 0 && has_value) {
            char* end = nullptr;
            const long n = std::strtol(argv[first + 1], &end, 10);
            if (end == argv[first + 1] || *end != '\0' || n < 0 || n > 1000) {
                usage(stderr);
                return 2;
            }
            camera_retries = static_cast<int>(n);
        } else {
            usage(stderr);
            return 2;
        }
        first += 2;
    }
    int count = argc - first;
    if (count < 2 || count > 3) {
        usage(stderr);
        return 2;
    }

    if (setenv("STELOR", "COM", 1) != 0) {
        std::fprintf(stderr, "stelor-loader: could not set STELOR: %s\n", std::strerror(errno));
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = forward_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    char* child_argv[5] = {program, argv[first], argv[first + 1],
                           count == 3 ? argv[first + 2] : nullptr, nullptr};
    const char* log_path = argv[first + 1];
    int failures = 0;        // deaths by a signal in a row
    int camera_failures = 0; // starts in a row that could not open the video input
    for (;;) {
        const double started_s = monotonic_seconds();
        int status = run_and_wait(child_argv);
        if (status == -1) return 1;
        const double ran_s = monotonic_seconds() - started_s;
        int code = stelor::loader::exit_code_from_status(status);
        if (stop_signal != 0) {
            std::fprintf(stderr, "stelor-loader: stopped by signal %d, no restart\n",
                         static_cast<int>(stop_signal));
            return code;
        }
        if (!WIFEXITED(status)) {
            ++failures;
            const double pause_s = stelor::loader::crash_pause_seconds(restart_pause_s, failures);
            std::fprintf(stderr,
                         "stelor-loader: stelor ended by signal %d (%s), failure %d in a row; "
                         "restarting in %.1f s\n",
                         WTERMSIG(status), strsignal(WTERMSIG(status)), failures, pause_s);
            if (!pause_unless_stopped(pause_s)) {
                std::fprintf(stderr, "stelor-loader: stopped by signal %d, no restart\n",
                             static_cast<int>(stop_signal));
                return code;
            }
            continue;
        }
        failures = 0;
        if (code == -1) {
            char tail[4096];
            read_log_tail(log_path, tail, sizeof tail);
            const bool no_camera = stelor::loader::camera_not_opened(tail);
            if (no_camera && camera_failures < camera_retries) {
                ++camera_failures;
                std::fprintf(stderr,
                             "stelor-loader: stelor could not open the video input; try %d of %d "
                             "in %.1f s\n",
                             camera_failures, camera_retries, camera_pause_s);
                if (!pause_unless_stopped(camera_pause_s)) {
                    std::fprintf(stderr, "stelor-loader: stopped by signal %d, no restart\n",
                                 static_cast<int>(stop_signal));
                    return code;
                }
                continue;
            }
            if (no_camera) {
                std::fprintf(stderr,
                             "stelor-loader: the video input could not be opened in %d starts; "
                             "giving up\n",
                             camera_failures + 1);
            }
        }
        camera_failures = 0;
        const stelor::loader::Action action = stelor::loader::action_for_exit_code(code);
        if (action == stelor::loader::Action::restart ||
            action == stelor::loader::Action::rename_log_restart) {
            // A program that asks for its restart at once is not started more often than this.
            const double wait_s = restart_pause_s - ran_s;
            if (wait_s > 0.0) {
                std::fprintf(stderr,
                             "stelor-loader: stelor ended after %.1f s; restarting in %.1f s\n",
                             ran_s, wait_s);
                if (!pause_unless_stopped(wait_s)) {
                    std::fprintf(stderr, "stelor-loader: stopped by signal %d, no restart\n",
                                 static_cast<int>(stop_signal));
                    return code;
                }
            }
        }
        switch (action) {
        case stelor::loader::Action::restart:
            std::fprintf(stderr, "stelor-loader: restarting stelor\n");
            continue;
        case stelor::loader::Action::rename_log_restart: {
            char kept[PATH_MAX];
            const stelor::output::OldLog old =
                stelor::output::keep_old_log(log_path, kept, sizeof kept);
            if (old == stelor::output::OldLog::kept || old == stelor::output::OldLog::reused) {
                std::fprintf(stderr, "stelor-loader: log kept as '%s', restarting stelor\n", kept);
            } else {
                std::fprintf(stderr, "stelor-loader: log not renamed, restarting stelor\n");
            }
            continue;
        }
        case stelor::loader::Action::shut_down: {
            char buffer[1024];
            char* args[64] = {};
            int n =
                stelor::loader::split_command(shutdown_command, buffer, sizeof buffer, args, 63);
            if (n == 0) {
                std::fprintf(stderr, "stelor-loader: shutdown requested, no shutdown command\n");
                return 0;
            }
            std::fprintf(stderr, "stelor-loader: shutdown requested, running '%s'\n",
                         shutdown_command);
            int shut = run_and_wait(args);
            if (shut == -1 || stelor::loader::exit_code_from_status(shut) != 0) {
                std::fprintf(stderr, "stelor-loader: the shutdown command failed\n");
                return 1;
            }
            return 0;
        }
        case stelor::loader::Action::finish:
            report_finish(code, log_path);
            return code;
        }
    }
}
