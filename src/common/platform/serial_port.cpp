#include "common/platform/serial_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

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
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        ::close(fd);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SerialPort::configure() {
    if (fd_ < 0) return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    if (cfsetispeed(&t, B115200) != 0 || cfsetospeed(&t, B115200) != 0) return false;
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

bool SerialPort::write(const void* data, std::size_t size) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SerialPort::write_text(const char* text) {
    return text != nullptr && write(text, std::strlen(text));
}

void SerialPort::close() {
    if (fd_ < 0) return;
    ioctl(fd_, TIOCNXCL);
    ::close(fd_); // also releases the lock
    fd_ = -1;
}

} // namespace platform
