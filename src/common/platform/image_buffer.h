// 8-bit grey image buffers (the display buffers among them), child windows as rectangle views into
// a parent, and the copy operations between buffers, views and byte arrays. Byte arrays hold the
// rows one after another, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/grey_view.h"

namespace platform {

// Size of the display buffers.
inline constexpr int display_width = 1024;
inline constexpr int display_height = 768;

// Largest width or height of a buffer.
inline constexpr int max_buffer_side = 16384;

// One 8-bit grey image of width x height pixels, allocated once and owned here. Move-only.
class ImageBuffer {
  public:
    ImageBuffer() = default;
    // Moving hands the pixels over; the source is left empty.
    ImageBuffer(ImageBuffer&& other) noexcept { *this = static_cast<ImageBuffer&&>(other); }
    ImageBuffer& operator=(ImageBuffer&& other) noexcept;
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Allocates width x height pixels (1..max_buffer_side each), all 0, releasing any earlier
    // image. False when the size is out of range or memory is short; the buffer is then empty.
    bool allocate(int width, int height);

    // Frees the pixels; the buffer becomes empty (width and height 0).
    void release();

    bool allocated() const { return pixels_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    static constexpr int bits_per_pixel = 8;
    static constexpr int bands = 1;

    // The whole image as a view (empty view when nothing is allocated).
    core::GreyView view() const { return core::GreyView{pixels_.get(), width_, height_, width_}; }

  private:
    std::unique_ptr<std::uint8_t[]> pixels_;
    int width_ = 0;
    int height_ = 0;
};

// Makes `child` a view of the rectangle at (x, y) of width x height pixels inside `parent`; writes
// into the child show in the parent. False (child left unchanged) unless the rectangle has a
// positive size and lies wholly inside the parent.
bool make_child(const core::GreyView& parent, int x, int y, int width, int height,
                core::GreyView& child);

// Sets every pixel of the view to `grey`.
void clear(const core::GreyView& view, std::uint8_t grey);

// Copies the view's rows, top first, into `bytes` (width * height bytes). False when `size` is
// smaller than that; nothing is written then.
bool copy_to_bytes(const core::GreyView& view, std::uint8_t* bytes, std::size_t size);

// Fills the view from `bytes` (width * height bytes, top row first). False when `size` is smaller
// than that; the view is left unchanged then.
bool copy_from_bytes(const core::GreyView& view, const std::uint8_t* bytes, std::size_t size);

// Puts a byte array of width x height pixels (rows top first) into the view with its top-left
// corner at (x, y). Parts falling outside the view are clipped.
void put_bytes(const core::GreyView& view, int x, int y, int width, int height,
               const std::uint8_t* bytes);

// Copies all of `source` into `target` with its top-left corner at (x, y), clipped to the target.
// Views into the same buffer may overlap.
void copy_view(const core::GreyView& source, const core::GreyView& target, int x, int y);

} // namespace platform
