// The PC clock as the frame time sees it. The platform's high-resolution clock (or the media clock
// of a recorded file) implements it; tests drive the frame time with a fake.
#pragma once

namespace stelor::time {

// The local time record of the PC clock.
struct PcLocalTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0; // milliseconds / 10, rounded (may be 100)
    int milliseconds = 0;
    int day = 1;
    int month = 1;
    int year = 2000;
};

// A time of day with fractional seconds.
struct PcTimeOfDay {
    int hour = 0;
    int minute = 0;
    float seconds = 0.0f;
};

class LocalClock {
  public:
    virtual ~LocalClock() = default;

    // The current local time with its date.
    virtual PcLocalTime local_time() = 0;

    // The continuous PC time: a time of day that keeps counting smoothly between frames.
    virtual PcTimeOfDay continuous_time() = 0;
};

// Seconds of the day of a local time record, hundredths included.
inline double seconds_of_day(const PcLocalTime& t) {
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

// Hundredths of a second of the day of a local time record.
inline int hundredths_of_day(const PcLocalTime& t) {
    return t.hour * 360000 + t.minute * 6000 + t.second * 100 + t.hundredths;
}

} // namespace stelor::time
