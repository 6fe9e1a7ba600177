#include "common/platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

pid_t read_pid(int fd) {
    char text[32] = {};
    // One byte is left for the terminator; an empty or unreadable file gives 0.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

} // namespace

InstanceLock::Result InstanceLock::acquire(const char* path) {
    release();
    holder_ = 0;
    int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A link could point two working directories at one lock file, or at none.
        struct stat st {};
        return ::lstat(path, &st) == 0 && !S_ISREG(st.st_mode) ? Result::not_file : Result::no_file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::not_file;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        holder_ = read_pid(fd);
        ::close(fd);
        return Result::held;
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    // The id only serves the message of a second instance: a read-only lock file still locks.
    if (::ftruncate(fd, 0) == 0 && n > 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text, static_cast<std::size_t>(n), 0);
    }
    fd_ = fd;
    holder_ = ::getpid();
    return Result::acquired;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    ::close(fd_); // also releases the lock
    fd_ = -1;
}

} // namespace platform
