/*
 * Turns the outcome of a run into what the loader does next, from nothing but the arguments passed
 * in. A wait status becomes a signed exit code and the code an action, while the log text tells
 * why a run failed. No state is kept here, so the caller counts the failures in a row.
 */
#include "stelor/loader/loader_action.h"

#include <sys/wait.h>

#include <cstring>

namespace stelor::loader {

Action action_for_exit_code(int code) {
    switch (code) {
    case 100:
        return Action::restart;
    case 99:
        return Action::rename_log_restart;
    case 1:
        return Action::shut_down;
    default:
        return Action::finish;
    }
}

int exit_code_from_status(int wait_status) {
    if (WIFEXITED(wait_status)) return static_cast<signed char>(WEXITSTATUS(wait_status));
    // The same value as exit(-1), so a caller that treats the two differently must test WIFEXITED
    // itself.
    return -1;
}

double crash_pause_seconds(double restart_pause_s, int failures_in_a_row) {
    const int doublings =
        failures_in_a_row < 1 ? 0 : (failures_in_a_row > 7 ? 6 : failures_in_a_row - 1);
    // A restart pause of 5 s gives 5, 10, 20 s and so on, up to 320 s from the seventh failure.
    return restart_pause_s * static_cast<double>(1 << doublings);
}

bool camera_not_opened(const char* log_text) {
    return log_text != nullptr && std::strstr(log_text, "ERROR: DigAlloc failed!") != nullptr;
}

bool last_error_line(const char* log_text, char* line, std::size_t size) {
    if (size == 0) return false;
    line[0] = '\0';
    if (log_text == nullptr) return false;
    const char* found = nullptr;
    for (const char* p = std::strstr(log_text, "ERROR:"); p != nullptr;
         p = std::strstr(p + 1, "ERROR:"))
        found = p;
    if (found == nullptr) return false;
    const std::size_t n = std::strcspn(found, "\r\n");
    const std::size_t kept = n < size - 1 ? n : size - 1;
    std::memcpy(line, found, kept);
    line[kept] = '\0';
    return true;
}

int split_command(const char* text, char* buffer, int buffer_size, char** args, int max_args) {
    if (buffer_size <= 0 || max_args <= 0) return 0;
    std::strncpy(buffer, text, static_cast<std::size_t>(buffer_size) - 1);
    // strncpy writes no closing zero when text fills the space it is given.
    buffer[buffer_size - 1] = '\0';
    int count = 0;
    char* p = buffer;
    while (*p != '\0' && count < max_args) {
        while (*p == ' ' || *p == '\t') *p++ = '\0';
        if (*p == '\0') break;
        // No null pointer is put after the last argument; a caller that needs one keeps a zeroed
        // slot free beyond max_args.
        args[count++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    }
    return count;
}

} // namespace stelor::loader
