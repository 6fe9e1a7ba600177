/*
 * Opens the device briefly, asks which input is selected and then whether that input lists any
 * video standard; a failure at any step gives false.
 */
#include "common/platform/capture_standard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

int query(int fd, unsigned long request, void* arg) {
    int rc;
    // A signal can interrupt the ioctl with EINTR, which is no answer from the device, so the call
    // is repeated.
    do {
        rc = ioctl(fd, request, arg);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

bool capture_has_analogue_standard(const char* device) {
    int fd;
    do {
        fd = ::open(device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    int index = 0;
    bool analogue = false;
    if (query(fd, VIDIOC_G_INPUT, &index) == 0) {
        v4l2_input input;
        std::memset(&input, 0, sizeof input);
        // VIDIOC_ENUMINPUT describes the input whose index is filled in beforehand.
        input.index = static_cast<unsigned>(index);
        analogue = query(fd, VIDIOC_ENUMINPUT, &input) == 0 && input.std != 0;
    }
    ::close(fd);
    return analogue;
}

} // namespace platform
