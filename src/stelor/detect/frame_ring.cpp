/*
 * Keeps a fixed number of frames in one zeroed block and reuses the slots in a circle; allocate
 * must succeed before a slot is asked for, as slot numbers are taken modulo count_.
 */
#include "stelor/detect/frame_ring.h"

#include <new>

namespace stelor::detect {

bool FrameRing::allocate(int count, int width, int height) {
    data_.reset();
    count_ = width_ = height_ = 0;
    frame_size_ = 0;
    if (count <= 0 || width <= 0 || height <= 0) return false;
    std::size_t frame = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    data_.reset(new (std::nothrow) std::uint8_t[frame * static_cast<std::size_t>(count)]());
    if (!data_) return false;
    count_ = count;
    width_ = width;
    height_ = height;
    frame_size_ = frame;
    index_ = 0;
    return true;
}

std::uint8_t* FrameRing::slot_back(int back) const {
    // Adding count_ lifts a negative remainder: with 5 slots, index_ 1 and back 3, -2 becomes slot
    // 3.
    int slot = ((index_ - back) % count_ + count_) % count_;
    return data_.get() + frame_size_ * static_cast<std::size_t>(slot);
}

std::uint8_t* FrameRing::advance() {
    index_ = (index_ + 1) % count_;
    return newest();
}

} // namespace stelor::detect
