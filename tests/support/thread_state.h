// Looking at the other threads of the test program through /proc, to wait until a thread under
// test has reached a blocking wait (poll, a condition variable) instead of guessing a time.
#pragma once

#include <cstdio>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace test_support {

// The scheduler state of thread tid of this process ('R' running, 'S' asleep, ...; '?' unknown).
inline char thread_state(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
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
        asleep = asleep && thread_state(tid) == 'S';
    }
    closedir(tasks);
    return others > 0 && asleep;
}

} // namespace test_support
