// One running instance per working directory: an exclusive lock (flock) on a lock file that
// holds the process id of its holder. The lock lasts as long as the process (or the object)
// and ends with it however it ends, so a lock file left behind by a crash blocks nobody.
#pragma once

#include <sys/types.h>

namespace platform {

class InstanceLock {
  public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    // What acquire() found.
    enum class Result {
        acquired, // the lock is ours; the file holds our process id
        held,     // another process holds it; holder_pid() tells which (0 when unknown)
        no_file,  // the lock file can neither be created nor opened
        not_file, // the name is taken by a symbolic link or anything else but a regular file
    };

    // Opens (creating it when needed) the lock file at `path` and takes the exclusive lock
    // without waiting; on success writes this process's id into the file.
    Result acquire(const char* path);

    // The process id found in the lock file of a held lock.
    pid_t holder_pid() const { return holder_; }

    // Gives up the lock (the file stays).
    void release();

  private:
    int fd_ = -1;
    pid_t holder_ = 0;
};

} // namespace platform
