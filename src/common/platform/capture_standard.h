// Whether a V4L2 capture device digitises an analogue video signal.
#pragma once

namespace platform {

// True when the device's current input takes an analogue video standard (PAL, NTSC, SECAM:
// VIDIOC_G_INPUT, then VIDIOC_ENUMINPUT gives a non-empty standard set). A webcam, a digital
// camera and an HDMI grabber have none; neither has a device that cannot be opened or queried.
bool capture_has_analogue_standard(const char* device);

} // namespace platform
