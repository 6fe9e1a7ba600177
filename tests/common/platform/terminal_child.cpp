// Helper program of the terminal tests: puts the terminal given on the command line into raw
// mode through the key reader, says "ready" on standard output and then ends the way the first
// argument names, so that the test can check the terminal afterwards.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/platform/key_queue.h"
#include "common/platform/stop_request.h"
#include "common/platform/terminal_key_reader.h"
#include "common/platform/terminal_mode.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* mode = argv[1];
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const bool stop_mode = std::strcmp(mode, "stop") == 0;
    if (stop_mode && !platform::install_stop_handlers()) return 3;
    const int fd = open(argv[2], O_RDWR | O_NOCTTY);
    if (fd < 0) return 4;
    platform::KeyQueue queue;
    platform::TerminalKeyReader reader;
    if (!reader.start(fd, queue) || !reader.raw()) return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::strcmp(mode, "segv") == 0) std::raise(SIGSEGV);
    if (std::strcmp(mode, "abort") == 0) std::abort();
    if (std::strcmp(mode, "exit") == 0) std::exit(0);
    if (stop_mode) {
        while (!platform::stop_requested()) usleep(1000);
        // The handler has already given the terminal back; the orderly stop follows.
        const bool restored_by_handler = !platform::terminal_is_raw();
        reader.stop();
        return restored_by_handler ? 7 : 8;
    }
    for (;;) pause(); // "wait": until a signal ends the process
}
