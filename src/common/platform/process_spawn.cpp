/*
 * Starts programs with posix_spawnp and tracks them in two fixed tables: the running pids, kept
 * packed at the front, and a ring of recently ended children with their wait statuses. Both spawn
 * and ended call reap first, which moves finished children from the first table to the second. The
 * members are not locked, so calls from several threads need outside ordering.
 */
#include "common/platform/process_spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

bool ChildProcesses::spawn(const char* const* argv, pid_t* pid_out) {
    if (argv == nullptr || argv[0] == nullptr) {
        last_error_ = EINVAL;
        return false;
    }
    // Collecting first frees the places of finished children before the capacity test.
    reap();
    if (count_ == capacity) {
        last_error_ = EAGAIN;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        last_error_ = ENOMEM;
        return false;
    }
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        last_error_ = ENOMEM;
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so they must be reset by name for the child.
    for (int sig :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGCHLD, SIGTSTP, SIGCONT}) {
        sigaddset(&defaults, sig);
    }
    // The signal mask is inherited as well; without an empty one, signals blocked in the calling
    // thread would stay blocked in the child.
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The mask and the default set take effect only when their flags are set.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // posix_spawnp takes char* const[] for historical reasons; it does not change the strings.
    const int rc =
        posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        last_error_ = rc;
        return false;
    }
    pids_[count_++] = pid;
    last_error_ = 0;
    if (pid_out != nullptr) *pid_out = pid;
    return true;
}

int ChildProcesses::reap() {
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        int status = 0;
        const pid_t r = waitpid(pids_[i], &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so its status is lost and recorded
        // as -1. A result of 0 means it still runs, and it stays in the table.
        const bool finished = r == pids_[i] || (r < 0 && errno == ECHILD);
        if (!finished) {
            // Packs the table in place; kept never passes i, so no unread pid is overwritten: 11,
            // 12, 13 with 12 finished becomes 11, 13.
            pids_[kept++] = pids_[i];
        } else {
            keep_ended(pids_[i], r == pids_[i] ? status : -1);
        }
    }
    count_ = kept;
    return count_;
}

void ChildProcesses::keep_ended(pid_t pid, int status) {
    // Once the ring is full, this replaces the oldest record.
    ended_[next_ended_] = {pid, status};
    next_ended_ = (next_ended_ + 1) % capacity;
}

bool ChildProcesses::ended(pid_t pid, int* status) {
    reap();
    for (int i = 0; i < count_; ++i) {
        if (pids_[i] == pid) return false;
    }
    // A pid that was never started here, or whose record was replaced, also counts as ended, with
    // status -1.
    int found = -1;
    for (Ended& e : ended_) {
        // Unused records hold pid 0, so the test for a positive pid keeps them from matching.
        if (e.pid == pid && pid > 0) {
            found = e.status;
            e = Ended{};
            break;
        }
    }
    if (status != nullptr) *status = found;
    return true;
}

} // namespace platform
