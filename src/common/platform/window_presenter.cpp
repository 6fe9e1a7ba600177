/*
 * Shows grey frames in an X11 window from a thread and a connection of its own, through a
 * shared-memory image. offer() copies the rows to be shown into a kept frame under the mutex and
 * wakes the thread; run() scales and converts them into the image and puts them on the window in
 * runs. The kept frame and the waiting flags are shared under that mutex, while the image belongs
 * to the thread as long as it runs, so stop() joins the thread before it frees anything. A
 * process-wide flag records a lost connection and ends the work.
 */
#include "common/platform/window_presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

namespace {

// Xlib's exit handler of a broken connection: returning instead of ending the process leaves the
// connection dead, and later calls on it do nothing.
void keep_running(::Display* /*x_display*/, void* /*data*/) {}

// Xlib's I/O error handler: notes the loss. (The default one ends the process.)
int x_io_error(::Display* /*x_display*/) {
    x_connection_broken() = true;
    return 0;
}

// The presenter's connection, for the error handler, which gets no pointer of ours.
std::atomic<::Display*> presenter_connection{nullptr};
// Protocol errors arrive later than the request that caused them, so this is cleared before a
// risky request and read after an XSync() or another round trip.
std::atomic<bool> presenter_error{false};
int (*earlier_error_handler)(::Display*, XErrorEvent*) = nullptr;

// Protocol errors on the presenter's connection (a window destroyed from outside, a refused
// shared-memory segment) are noted, not fatal; the others go to the handler before it.
int presenter_error_handler(::Display* x_display, XErrorEvent* error) {
    if (x_display == presenter_connection.load()) {
        presenter_error = true;
        return 0;
    }
    return earlier_error_handler != nullptr ? earlier_error_handler(x_display, error) : 0;
}

::Display* x(void* p) {
    return static_cast<::Display*>(p);
}

// Runs of window rows, joined over gaps shorter than this many rows.
constexpr int join_gap = 8;
constexpr int max_runs = 16;

} // namespace

// One flag for all connections: x_io_error() sets it without looking at which display failed.
std::atomic<bool>& x_connection_broken() {
    static std::atomic<bool> broken{false};
    return broken;
}

void survive_broken_connection(void* x_display) {
    XSetIOErrorHandler(x_io_error);
    if (x_display != nullptr) XSetIOErrorExitHandler(x(x_display), keep_running, nullptr);
}

WindowPresenter::~WindowPresenter() {
    stop();
}

bool WindowPresenter::start(const char* display_name, unsigned long window) {
    stop();
    ::Display* d = XOpenDisplay(display_name);
    if (d == nullptr) return false;
    survive_broken_connection(d);
    x_display_ = d;
    window_ = window;
    XWindowAttributes attributes;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    presenter_connection = d;
    presenter_error = false;
    auto before = XSetErrorHandler(presenter_error_handler);
    // On a second start the handler returned is our own. Storing it would make
    // presenter_error_handler() call itself without end for errors of other connections.
    if (before != presenter_error_handler) earlier_error_handler = before;
    // The order matters: the attributes are filled in by the second test and read by those after
    // it, and make_image() comes last because it allocates.
    bool usable =
        XShmQueryVersion(d, &major, &minor, &pixmaps) == True &&
        XGetWindowAttributes(d, window, &attributes) != 0 && !presenter_error &&
        (attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor) &&
        (attributes.depth == 24 || attributes.depth == 32) &&
        make_image(attributes.width, attributes.height);
    if (usable) {
        gc_ = XCreateGC(d, window, 0, nullptr);
        XSync(d, False);
    }
    if (!usable || gc_ == nullptr || presenter_error || x_connection_broken()) {
        stop();
        return false;
    }
    // Set before the thread exists, so no lock is needed. all_waiting_ without waiting_ lets the
    // thread sleep until the first offer(), which then paints the whole window, black if that
    // offer is empty.
    stopping_ = false;
    waiting_ = false;
    all_waiting_ = true;
    blank_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

bool WindowPresenter::make_image(int width, int height) {
    free_image();
    if (width < 1 || height < 1) return false;
    ::Display* d = x(x_display_);
    auto* info = new (std::nothrow) XShmSegmentInfo{};
    if (info == nullptr) return false;
    // Stored at once, so that after a failure below free_image() can release what exists by then;
    // a null shmaddr tells it that nothing is attached.
    segment_ = info;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, window_, &attributes) == 0) return false;
    XImage* image =
        XShmCreateImage(d, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                        nullptr, info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    image_ = image;
    // Colour masks that fill the low 24 bits let run() write grey v as v * 0x010101 whether red or
    // blue comes first: 0x80 becomes 0x808080.
    if (image->bits_per_pixel != 32 ||
        image->red_mask + image->green_mask + image->blue_mask != 0xFFFFFFul) {
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
    info->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info->shmid < 0) return false;
    void* memory = shmat(info->shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(info->shmid, IPC_RMID, nullptr);
        info->shmid = -1;
        return false;
    }
    info->shmaddr = image->data = static_cast<char*>(memory);
    info->readOnly = False;
    presenter_error = false;
    bool attached = XShmAttach(d, info) == True;
    XSync(d, False);
    // The segment goes away by itself once both sides have let go of it.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (!attached || presenter_error || x_connection_broken()) {
        shmdt(info->shmaddr);
        info->shmaddr = nullptr;
        image->data = nullptr;
        info->shmid = -1;
        return false;
    }
    std::memset(image->data, 0, size);
    image_width_ = width;
    image_height_ = height;
    return true;
}

void WindowPresenter::free_image() {
    auto* info = static_cast<XShmSegmentInfo*>(segment_);
    auto* image = static_cast<XImage*>(image_);
    const bool alive = x_display_ != nullptr && !x_connection_broken();
    if (info != nullptr && info->shmaddr != nullptr) {
        // The server lets go first, and XSync() makes sure it has, before the memory is detached
        // here.
        if (alive) {
            XShmDetach(x(x_display_), info);
            XSync(x(x_display_), False);
        }
        shmdt(info->shmaddr);
    }
    if (image != nullptr) {
        // The pixels lay in the segment detached above, so the image must not point to them when
        // it is destroyed.
        image->data = nullptr;
        XDestroyImage(image);
    }
    delete info;
    segment_ = nullptr;
    image_ = nullptr;
    image_width_ = image_height_ = 0;
}

void WindowPresenter::stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (x_display_ == nullptr) return;
    // Over a broken connection nothing more is sent: its memory stays with the process.
    if (!x_connection_broken()) {
        free_image();
        if (gc_ != nullptr) XFreeGC(x(x_display_), static_cast<GC>(gc_));
        XCloseDisplay(x(x_display_));
    } else {
        auto* info = static_cast<XShmSegmentInfo*>(segment_);
        if (info != nullptr && info->shmaddr != nullptr) shmdt(info->shmaddr);
        // Forgotten here so that free_image() in a later start does not touch objects of the dead
        // connection.
        segment_ = nullptr;
        image_ = nullptr;
    }
    // Cleared only after XCloseDisplay(), so that errors arriving during the close are still noted
    // instead of passed on.
    presenter_connection = nullptr;
    gc_ = nullptr;
    x_display_ = nullptr;
    window_ = 0;
}

bool WindowPresenter::offer(const core::GreyView& source, bool everything,
                            const bool* rows_to_look_at) {
    if (!thread_.joinable()) return false;
    // The caller is not held up while run() converts. On false nothing was taken, so rows named in
    // rows_to_look_at have to be named again with the next offer.
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    const bool empty = source.pixels == nullptr || source.width < 1 || source.height < 1;
    if (empty) {
        if (!blank_) all_waiting_ = true;
        blank_ = true;
    } else {
        if (source.width != frame_width_ || source.height != frame_height_) {
            const std::size_t size = static_cast<std::size_t>(source.width) * source.height;
            frame_.reset(new (std::nothrow) std::uint8_t[size]);
            waiting_rows_.reset(new (std::nothrow) bool[source.height]);
            if (!frame_ || !waiting_rows_) {
                frame_.reset();
                waiting_rows_.reset();
                // With the size at 0 the next non-empty offer differs from it and tries the
                // allocation again.
                frame_width_ = frame_height_ = 0;
                return true;
            }
            frame_width_ = source.width;
            frame_height_ = source.height;
            std::fill(waiting_rows_.get(), waiting_rows_.get() + frame_height_, false);
            everything = true;
        }
        // With blank_ set the kept frame does not match what the window shows, so comparing with
        // it would skip rows that must be drawn.
        if (blank_) everything = true;
        blank_ = false;
        const std::size_t width = static_cast<std::size_t>(frame_width_);
        for (int y = 0; y < frame_height_; ++y) {
            // Rows the writer drew are taken as they are: comparing them would cost more than
            // the copy.
            const bool hinted = rows_to_look_at != nullptr;
            if (!everything && hinted && !rows_to_look_at[y]) continue;
            std::uint8_t* kept = frame_.get() + y * width;
            if (!everything && !hinted && std::memcmp(kept, source.row(y), width) == 0) continue;
            std::memcpy(kept, source.row(y), width);
            // Marks add up over several offers until run() takes them; a row offered twice in
            // between is shown in its newest state.
            waiting_rows_[y] = true;
            waiting_ = true;
        }
        if (everything) all_waiting_ = true;
    }
    if (all_waiting_) waiting_ = true;
    const bool wake = waiting_;
    lock.unlock();
    if (wake) wake_.notify_one();
    return true;
}

void WindowPresenter::run() {
    ::Display* d = x(x_display_);
    auto* image = static_cast<XImage*>(image_);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || waiting_; });
            if (stopping_) return;
        }
        if (x_connection_broken()) return;
        // A resized window gets an image of its new size.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, window_, &attributes) == 0 || x_connection_broken()) return;
        if (attributes.width != image_width_ || attributes.height != image_height_) {
            if (!make_image(attributes.width, attributes.height)) return;
            image = static_cast<XImage*>(image_);
            std::lock_guard<std::mutex> lock(mutex_);
            all_waiting_ = true;
        }
        // The waiting rows converted, as runs of window rows.
        int runs[max_runs][2];
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const int wh = image_height_, ww = image_width_;
            const bool all = all_waiting_;
            int gap = join_gap;
            for (int y = 0; y < wh; ++y) {
                auto* out = reinterpret_cast<std::uint32_t*>(
                    image->data + static_cast<long>(y) * image->bytes_per_line);
                // Nearest-row scaling: a frame of 288 rows in a window of 576 gives window row 5
                // the source row 5 * 288 / 576 = 2. After a failed allocation frame_height_ is 0,
                // so each row counts as outside and the null frame is not read.
                const long source_y = blank_ ? -1 : static_cast<long>(y) * frame_height_ / wh;
                const bool outside = blank_ || source_y >= frame_height_;
                if (!all && (outside || !waiting_rows_[source_y])) {
                    ++gap;
                    continue;
                }
                if (outside) {
                    std::fill(out, out + ww, 0u);
                } else {
                    const std::uint8_t* in = frame_.get() + source_y * frame_width_;
                    if (ww == frame_width_) {
                        for (int c = 0; c < ww; ++c) out[c] = in[c] * 0x010101u;
                    } else {
                        for (int c = 0; c < ww; ++c)
                            out[c] = in[static_cast<long>(c) * frame_width_ / ww] * 0x010101u;
                    }
                }
                // gap counts the rows skipped since the last converted one. Rows 10 and 15 have 4
                // between them and share a run; 10 and 19 have 8 and do not. Once 16 runs exist
                // the last is stretched instead. Skipped rows inside a run still hold the pixels
                // of an earlier round, so sending them again changes nothing.
                if (count > 0 && (gap < join_gap || count == max_runs)) {
                    runs[count - 1][1] = y;
                } else {
                    runs[count][0] = runs[count][1] = y;
                    ++count;
                }
                gap = 0;
            }
            if (waiting_rows_)
                std::fill(waiting_rows_.get(), waiting_rows_.get() + frame_height_, false);
            // Reset under the same lock that covered the conversion, so rows offered from now on
            // wait for the next round.
            all_waiting_ = false;
            waiting_ = false;
        }
        // Sent without the mutex, so offer() can store new rows meanwhile.
        for (int k = 0; k < count; ++k) {
            XShmPutImage(d, window_, static_cast<GC>(gc_), image, 0, runs[k][0], 0, runs[k][0],
                         static_cast<unsigned>(image_width_),
                         static_cast<unsigned>(runs[k][1] - runs[k][0] + 1), False);
        }
        // The image is written again only once the server has taken it.
        XSync(d, False);
        if (x_connection_broken()) return;
    }
}

} // namespace platform
