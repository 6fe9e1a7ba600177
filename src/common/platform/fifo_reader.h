// Reading a named pipe for FFmpeg. The pipe is read through poll() with short waits, so a writer
// that stops (or never starts) leaves the reader waiting only as long as the caller's interrupt
// check allows; closing a source never hangs on a silent pipe.
#pragma once

struct AVIOContext;

namespace platform {

class FifoReader {
  public:
    using InterruptCheck = int (*)(void* opaque);

    FifoReader() = default;
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Opens the pipe without waiting for a writer and builds the I/O context. `interrupted`
    // (with `opaque`) is asked between waits; a non-zero answer ends the pending read. Returns an
    // FFmpeg error code (0 on success).
    int open(const char* path, InterruptCheck interrupted, void* opaque);
    void close();

    // The I/O context for the demuxer (owned by this reader).
    AVIOContext* context() const { return context_; }

  private:
    static int read_packet(void* opaque, unsigned char* buffer, int size);

    int fd_ = -1;
    AVIOContext* context_ = nullptr;
    InterruptCheck interrupted_ = nullptr;
    void* opaque_ = nullptr;
};

} // namespace platform
