// Brightness and contrast of a V4L2 capture device, set through the device's own controls.
#pragma once

namespace platform {

enum class CaptureControl { brightness, contrast };

// Maps a setting of 0..255 linearly onto a control's range [minimum, maximum]: 0 gives minimum,
// 255 maximum, and the result is rounded to the nearest multiple of step above minimum (step 0 is
// taken as 1). A range with maximum below minimum gives minimum.
int map_control_value(int value, int minimum, int maximum, int step);

// The control descriptor of an open capture device, kept while the source is open.
class CaptureControls {
  public:
    CaptureControls() = default;
    ~CaptureControls();
    CaptureControls(const CaptureControls&) = delete;
    CaptureControls& operator=(const CaptureControls&) = delete;

    // Opens the device for control access only (a second descriptor beside the one capturing).
    bool open(const char* device);
    void close();
    bool is_open() const { return fd_ >= 0; }

    // Sets the control to the setting value (0..255) mapped onto its range (VIDIOC_QUERYCTRL,
    // VIDIOC_S_CTRL). False when the device has no such control or refuses the value.
    bool set(CaptureControl control, int value);

  private:
    int fd_ = -1;
};

} // namespace platform
