/*
 * Holds a second descriptor on a V4L2 device and uses it to change brightness and contrast. set
 * needs an earlier successful open; it asks the driver for the control's range and step, scales
 * the 0..255 setting onto them and writes the result. Opening again closes the former descriptor
 * first, and so does destruction.
 */
#include "common/platform/capture_controls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

int map_control_value(int value, int minimum, int maximum, int step) {
    if (maximum <= minimum) return minimum;
    if (value < 0) value = 0;
    if (value > 255) value = 255;
    if (step <= 0) step = 1;
    const long long range = static_cast<long long>(maximum) - minimum;
    // Position in the range, rounded to the nearest whole number.
    const long long offset = (static_cast<long long>(value) * range + 127) / 255;
    long long steps = (offset + step / 2) / step;
    // The last whole step may lie below maximum, and rounding must not pass it: for 0..10 with
    // step 4, value 255 gives offset 10 and 3 steps, cut to 2, so the result is 8 and not 12.
    const long long max_steps = range / step;
    if (steps > max_steps) steps = max_steps;
    return static_cast<int>(minimum + steps * step);
}

CaptureControls::~CaptureControls() {
    close();
}

bool CaptureControls::open(const char* device) {
    close();
    do {
        fd_ = ::open(device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

void CaptureControls::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool CaptureControls::set(CaptureControl control, int value) {
    if (fd_ < 0) return false;
    v4l2_queryctrl query;
    std::memset(&query, 0, sizeof query);
    query.id = control == CaptureControl::brightness ? V4L2_CID_BRIGHTNESS : V4L2_CID_CONTRAST;
    if (ioctl(fd_, VIDIOC_QUERYCTRL, &query) != 0) return false;
    // A control can be listed and still not be settable, so the flags are checked before writing.
    if (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) return false;
    v4l2_control set;
    std::memset(&set, 0, sizeof set);
    set.id = query.id;
    set.value = map_control_value(value, query.minimum, query.maximum, query.step);
    int rc;
    // A signal can interrupt the call before it takes effect, so EINTR means trying again.
    do {
        rc = ioctl(fd_, VIDIOC_S_CTRL, &set);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace platform
