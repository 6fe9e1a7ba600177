// The ring of recently grabbed frames in full grab size, with the index of the newest one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace stelor::detect {

class FrameRing {
  public:
    // Allocates count frames of width x height bytes, all 0. False when memory is short.
    bool allocate(int count, int width, int height);

    int count() const { return count_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t frame_size() const { return frame_size_; }
    int index() const { return index_; }

    // The slot that holds the frame `back` frames before the newest (0: the newest).
    std::uint8_t* slot_back(int back) const;
    std::uint8_t* newest() const { return slot_back(0); }

    // Makes the next slot the newest and returns it (its old content is overwritten next).
    std::uint8_t* advance();

  private:
    std::unique_ptr<std::uint8_t[]> data_;
    int count_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::size_t frame_size_ = 0;
    int index_ = 0;
};

} // namespace stelor::detect
