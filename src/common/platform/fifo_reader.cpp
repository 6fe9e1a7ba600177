/*
 * Feeds a named pipe to FFmpeg through a custom AVIOContext whose read callback waits in short
 * polls. open() takes the descriptor, then the buffer, then the context, and a failure gives back
 * what was already taken. The context holds this object's address, so the reader must outlive its
 * use by FFmpeg.
 */
#include "common/platform/fifo_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace platform {

namespace {
constexpr int io_buffer_size = 64 * 1024;
constexpr int poll_wait_ms = 50;
} // namespace

FifoReader::~FifoReader() {
    close();
}

int FifoReader::open(const char* path, InterruptCheck interrupted, void* opaque) {
    close();
    interrupted_ = interrupted;
    opaque_ = opaque;
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return AVERROR(errno);
    auto* buffer = static_cast<unsigned char*>(av_malloc(io_buffer_size));
    if (buffer == nullptr) {
        close();
        return AVERROR(ENOMEM);
    }
    context_ = avio_alloc_context(buffer, io_buffer_size, 0, this, &FifoReader::read_packet,
                                  nullptr, nullptr);
    if (context_ == nullptr) {
        // No context owns the buffer yet, so close() could not free it.
        av_free(buffer);
        close();
        return AVERROR(ENOMEM);
    }
    context_->seekable = 0;
    return 0;
}

void FifoReader::close() {
    if (context_ != nullptr) {
        // Freed through the context, as FFmpeg may have replaced the original buffer, and
        // avio_context_free() does not free it.
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int FifoReader::read_packet(void* opaque, unsigned char* buffer, int size) {
    auto* self = static_cast<FifoReader*>(opaque);
    for (;;) {
        if (self->interrupted_ != nullptr && self->interrupted_(self->opaque_) != 0)
            return AVERROR_EXIT;
        pollfd p{self->fd_, POLLIN, 0};
        const int ready = poll(&p, 1, poll_wait_ms);
        if (ready < 0 && errno != EINTR) return AVERROR(errno);
        // A time-out or a signal leads back to the interrupt check, asked about every 50 ms on a
        // silent pipe.
        if (ready <= 0) continue;
        const ssize_t n = ::read(self->fd_, buffer, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF; // every writer has closed the pipe
        if (errno != EAGAIN && errno != EINTR) return AVERROR(errno);
    }
}

} // namespace platform
