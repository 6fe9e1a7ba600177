// Starting other programs (the archiver, the upload program) without waiting for them. Programs
// are started directly with an argument vector, never through a shell, so arguments with blanks,
// quotes or shell characters arrive unchanged. The children started here are remembered and
// collected when they have finished, so that none stays behind as a zombie: every start collects
// first, and the run loop calls reap() regularly (once per frame or per minute is plenty).
// Children started elsewhere in the program are never touched.
#pragma once

#include <sys/types.h>

namespace platform {

class ChildProcesses {
  public:
    static constexpr int capacity = 32;

    // Starts argv[0] (searched on PATH) with the arguments argv (ending with a null pointer).
    // The child reads its standard input from /dev/null (the keys stay the program's), keeps
    // standard output and error, and starts with the default signal handling. Returns false when
    // the program cannot be started (last_error() tells why) or capacity children still run.
    bool spawn(const char* const* argv, pid_t* pid_out = nullptr);

    // Collects every finished child; returns the number still running. The wait status of the
    // last `capacity` collected children is kept for ended().
    int reap();

    // Whether the child pid (started here) has ended, collecting it when it has: true with its
    // wait status (waitpid's; -1 when it is no longer known) once it has ended, false while it
    // runs. The kept status is handed out once.
    bool ended(pid_t pid, int* status = nullptr);

    int running() const { return count_; }

    // errno-style reason of the last failed spawn (0 after a successful one).
    int last_error() const { return last_error_; }

  private:
    struct Ended {
        pid_t pid = 0;
        int status = 0;
    };
    void keep_ended(pid_t pid, int status);

    pid_t pids_[capacity] = {};
    int count_ = 0;
    Ended ended_[capacity] = {};
    int next_ended_ = 0;
    int last_error_ = 0;
};

} // namespace platform
