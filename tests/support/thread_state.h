// Looking at threads and processes through /proc, to wait until a thread under test has reached
// a blocking wait (poll, a condition variable) or a process has ended instead of guessing a time.
#pragma once

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace test_support {

// The scheduler state in a /proc stat file ("/proc/PID/stat", "/proc/self/task/TID/stat"): 'R'
// running, 'S' asleep, 'Z' ended and not yet collected, ...; '?' when the file cannot be read
// (the process has gone).
inline char scheduler_state(const std::string& stat_path) {
    std::FILE* f = std::fopen(stat_path.c_str(), "r");
    if (f == nullptr) return '?';
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // "tid (name) S ...": the state follows the last ')', as the name may hold one.
    const std::string text = read ? line : "";
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// True when this process has at least one thread besides the calling one and every such thread
// is asleep in the kernel.
inline bool other_threads_asleep() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    const pid_t self = gettid();
    int others = 0;
    bool asleep = true;
    while (const dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.') continue;
        const pid_t tid = static_cast<pid_t>(std::stol(e->d_name));
        if (tid == self) continue;
        ++others;
        const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
        asleep = asleep && scheduler_state(stat) == 'S';
    }
    closedir(tasks);
    return others > 0 && asleep;
}

// Measures how long the calling thread sleeps (waits in the kernel for an event or a time-out)
// from its creation on: the elapsed time less the time it ran and the time it waited for a
// processor, from /proc's scheduler statistics. Unlike the elapsed time it does not grow on a
// loaded machine, so a test can check the length of a wait the code makes. Accurate to a few
// milliseconds (the statistics of a running thread lag by up to a scheduler tick).
class SleepTimer {
  public:
    SleepTimer() : start_(now()) {}

    // Starts the measurement again from now.
    void restart() { start_ = now(); }

    // Milliseconds asleep since construction or restart(); negative when /proc gives no statistics.
    double asleep_ms() const {
        const Mark end = now();
        if (!start_.known || !end.known) return -1.0;
        const double busy_ns =
            static_cast<double>((end.run_ns - start_.run_ns) + (end.queued_ns - start_.queued_ns));
        return (std::chrono::duration<double, std::nano>(end.wall - start_.wall).count() -
                busy_ns) /
               1e6;
    }

  private:
    struct Mark {
        std::chrono::steady_clock::time_point wall;
        unsigned long long run_ns = 0;    // time on a processor
        unsigned long long queued_ns = 0; // time runnable, waiting for a processor
        bool known = false;
    };
    static Mark now() {
        Mark m;
        std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
        m.wall = std::chrono::steady_clock::now();
        if (f == nullptr) return m;
        m.known = std::fscanf(f, "%llu %llu", &m.run_ns, &m.queued_ns) == 2;
        std::fclose(f);
        return m;
    }

    Mark start_;
};

} // namespace test_support
