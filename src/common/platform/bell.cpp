/*
 * Rings the terminal bell, trying standard error first and opening the controlling terminal only
 * when that did not work.
 */
#include "common/platform/bell.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool ring_terminal_bell(int fd) {
    if (fd < 0 || !isatty(fd)) return false;
    return write(fd, "\a", 1) == 1;
}

void sound_tone() {
    if (ring_terminal_bell(STDERR_FILENO)) return;
    const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    ring_terminal_bell(tty);
    close(tty);
}

} // namespace platform
