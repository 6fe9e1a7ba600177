// What the detection step tells the outside world: the serial pings of a moving object and of a
// flash, the tone, and the flash report to the image output. The program entry implements it
// with its ping port, the bell and the image output; tests record the calls.
#pragma once

#include <cstdint>

namespace stelor::detect {

// A flash as the image output logs, shows and saves it.
struct FlashReport {
    float ratio = 0.0f;  // the frame's current noise divided by T (the flash in units of T)
    int x = 0;           // column of the frame's largest ratio
    int y = 0;           // its row
    int pixel_count = 0; // candidates of the frame
    const std::uint8_t* work_frame = nullptr; // the working frame, W x H
    int time_slot = 0; // frame-time slot of the frame (frame counter mod 602)
};

class DetectionSignals {
  public:
    virtual ~DetectionSignals() = default;
    // Sends a ping text ("B\n", "F\n") on the ping port.
    virtual void ping(const char* text) = 0;
    // The tone (200 Hz for 250 ms on the original hardware).
    virtual void beep() = 0;
    // Counts, logs, shows and (with SaveFlashImage) saves the flash.
    virtual void flash(const FlashReport& report) = 0;
};

} // namespace stelor::detect
