/*
 * Drives a serial line through one non-blocking descriptor in fd_, where -1 means closed. open()
 * or adopt() has to supply it first; until then configure() and write() just return false. write()
 * passes its bytes to write_within(), which alternates between writing and polling until the data
 * or the waiting time runs out. The shortfall sets stalled_ and adds to dropped_bytes_, and
 * stalled_ in turn decides whether the next write may wait and whether close() discards queued
 * output.
 */
#include "common/platform/serial_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// Monotonic time, so that setting the system clock cannot stretch or cut short a wait.
long long monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

bool serial_device_path(int port_number, const char* configured_device, char* path,
                        std::size_t path_size) {
    if (path == nullptr || path_size == 0) return false;
    path[0] = '\0';
    int n;
    if (configured_device != nullptr && configured_device[0] != '\0') {
        n = std::snprintf(path, path_size, "%s", configured_device);
    } else {
        if (port_number < 1) return false;
        n = std::snprintf(path, path_size, "/dev/ttyS%d", port_number - 1);
    }
    // snprintf returns the full length without the NUL, so n equal to path_size is already a cut
    // path: "/dev/ttyS0" has 10 characters and needs a path_size of 11.
    if (n < 0 || static_cast<std::size_t>(n) >= path_size) {
        path[0] = '\0';
        return false;
    }
    return true;
}

bool SerialPort::open(const char* device_path) {
    if (fd_ >= 0) return true;
    if (device_path == nullptr || device_path[0] == '\0') return false;
    // Non-blocking while opening, so that a port without carrier does not hang the open.
    const int fd = ::open(device_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // flock keeps out only programs that also take the lock; TIOCEXCL below makes other opens of
    // the terminal fail, except by privileged processes.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        ::close(fd);
        return false;
    }
    // The port stays non-blocking: writes wait for room with a bounded poll instead.
    fd_ = fd;
    stalled_ = false;
    dropped_bytes_ = 0;
    return true;
}

bool SerialPort::configure() {
    if (fd_ < 0) return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    if (cfsetispeed(&t, B115200) != 0 || cfsetospeed(&t, B115200) != 0) return false;
    // CSIZE is a mask of several bits, so the old size must be cleared before CS8 is set.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    // tcsetattr succeeds when any of the settings was taken: check the ones that matter.
    termios now{};
    if (tcgetattr(fd_, &now) != 0 || cfgetospeed(&now) != B115200 || (now.c_cflag & CSIZE) != CS8 ||
        (now.c_cflag & (PARENB | CSTOPB | CRTSCTS)) != 0) {
        return false;
    }
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd_, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) return false;
    return true;
}

std::size_t write_within(int fd, const void* data, std::size_t size, int wait_ms) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    const long long start_ms = monotonic_ms();
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        // The time left shrinks over all waits together: with wait_ms 100 and 30 ms gone, poll
        // gets 70. With wait_ms 0 the loop ends at the first full buffer, without polling.
        const int left = wait_ms - static_cast<int>(monotonic_ms() - start_ms);
        if (left <= 0) break;
        pollfd room{fd, POLLOUT, 0};
        // After EINTR revents is still 0, so the loop tries the write again.
        if (::poll(&room, 1, left) < 0 && errno != EINTR) break;
        if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    }
    return done;
}

bool SerialPort::write(const void* data, std::size_t size) {
    if (fd_ < 0) return false;
    const std::size_t sent = write_within(fd_, data, size, stalled_ ? 0 : write_wait_ms);
    stalled_ = sent < size;
    // If 10 of 64 bytes went out, 54 are counted as dropped and the next write does not wait.
    dropped_bytes_ += size - sent;
    return sent == size;
}

bool SerialPort::write_text(const char* text) {
    return text != nullptr && write(text, std::strlen(text));
}

void SerialPort::adopt(int fd) {
    close();
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fd_ = fd;
    stalled_ = false;
    dropped_bytes_ = 0;
}

void SerialPort::close() {
    if (fd_ < 0) return;
    // Output nobody takes would hold up the close (a serial driver waits for it to drain).
    if (stalled_) tcflush(fd_, TCOFLUSH);
    // Exclusive mode belongs to the terminal, not the descriptor, so it is lifted while the
    // descriptor is still open.
    ioctl(fd_, TIOCNXCL);
    ::close(fd_); // also releases the lock
    fd_ = -1;
}

} // namespace platform
