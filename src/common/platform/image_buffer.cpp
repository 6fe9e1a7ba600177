/*
 * Owns grey pixel memory in ImageBuffer and works on it through GreyView, a pointer with a size
 * and a stride. Views own nothing, so they must not be used after their buffer is released,
 * reallocated or destroyed. The copy functions go row by row because a child view's rows lie a
 * parent's stride apart. put_bytes() and copy_view() share copy_block(), which does the clipping.
 */
#include "common/platform/image_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace platform {

bool ImageBuffer::allocate(int width, int height) {
    release();
    if (width < 1 || height < 1 || width > max_buffer_side || height > max_buffer_side)
        return false;
    std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The trailing () zeroes the pixels, and nothrow turns a lack of memory into a null pointer.
    pixels_.reset(new (std::nothrow) std::uint8_t[size]());
    if (!pixels_) return false;
    width_ = width;
    height_ = height;
    return true;
}

ImageBuffer& ImageBuffer::operator=(ImageBuffer&& other) noexcept {
    if (this != &other) {
        pixels_ = std::move(other.pixels_);
        width_ = other.width_;
        height_ = other.height_;
        // Moving the unique_ptr empties only the pointer; the sizes must be cleared too, or view()
        // would describe pixels that are gone.
        other.width_ = 0;
        other.height_ = 0;
    }
    return *this;
}

void ImageBuffer::release() {
    pixels_.reset();
    width_ = 0;
    height_ = 0;
}

bool make_child(const core::GreyView& parent, int x, int y, int width, int height,
                core::GreyView& child) {
    if (parent.pixels == nullptr || width < 1 || height < 1 || x < 0 || y < 0) return false;
    // Subtracting avoids overflow in x + width. With a parent 1024 wide and a width of 100, x may
    // reach 924; a width of 2000 gives -976, which refuses any x.
    if (x > parent.width - width || y > parent.height - height) return false;
    child = core::GreyView{parent.row(y) + x, width, height, parent.stride};
    return true;
}

void clear(const core::GreyView& view, std::uint8_t grey) {
    for (int y = 0; y < view.height; ++y) std::memset(view.row(y), grey, view.width);
}

static std::size_t pixel_count(const core::GreyView& view) {
    return static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height);
}

bool copy_to_bytes(const core::GreyView& view, std::uint8_t* bytes, std::size_t size) {
    if (size < pixel_count(view)) return false;
    for (int y = 0; y < view.height; ++y)
        std::memcpy(bytes + static_cast<std::size_t>(y) * view.width, view.row(y), view.width);
    return true;
}

bool copy_from_bytes(const core::GreyView& view, const std::uint8_t* bytes, std::size_t size) {
    if (size < pixel_count(view)) return false;
    for (int y = 0; y < view.height; ++y)
        std::memcpy(view.row(y), bytes + static_cast<std::size_t>(y) * view.width, view.width);
    return true;
}

// Copies a rows x columns block whose rows are `source_stride` bytes apart into the view at (x, y)
// after clipping; rows are taken in the order that keeps overlapping copies correct.
static void copy_block(const core::GreyView& target, int x, int y, int width, int height,
                       const std::uint8_t* source, long source_stride) {
    // For x = -3, width 10 and a target 5 wide, columns 0 to 4 are written, starting from source
    // column 3.
    long x0 = std::max(0, x), y0 = std::max(0, y);
    // Widened to long before adding, so a large x plus width does not overflow int.
    long x1 = std::min<long>(target.width, static_cast<long>(x) + width);
    long y1 = std::min<long>(target.height, static_cast<long>(y) + height);
    if (x0 >= x1 || y0 >= y1) return;
    std::size_t count = static_cast<std::size_t>(x1 - x0);
    auto source_row = [&](long ty) { return source + (ty - y) * source_stride + (x0 - x); };
    auto target_row = [&](long ty) { return target.row(static_cast<int>(ty)) + x0; };
    auto address = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
    // When the target starts higher in memory, rows go bottom up, so source rows are read before
    // they are overwritten. Overlap within a row is left to memmove().
    if (address(target_row(y0)) > address(source_row(y0))) {
        for (long ty = y1 - 1; ty >= y0; --ty) std::memmove(target_row(ty), source_row(ty), count);
    } else {
        for (long ty = y0; ty < y1; ++ty) std::memmove(target_row(ty), source_row(ty), count);
    }
}

void put_bytes(const core::GreyView& view, int x, int y, int width, int height,
               const std::uint8_t* bytes) {
    if (bytes == nullptr || width < 1 || height < 1) return;
    // The byte array has no padding, so its stride is its width.
    copy_block(view, x, y, width, height, bytes, width);
}

void copy_view(const core::GreyView& source, const core::GreyView& target, int x, int y) {
    if (source.pixels == nullptr || source.width < 1 || source.height < 1) return;
    copy_block(target, x, y, source.width, source.height, source.pixels, source.stride);
}

} // namespace platform
