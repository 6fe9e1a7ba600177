// Serial ping: short event texts for external equipment, sent on the ping port for the events
// whose letter is in the ping mask.
#pragma once

#include <cstddef>

#include "common/platform/serial_port.h"

namespace stelor::output {

// Bits of the ping mask, one per event letter.
enum PingBit : int {
    ping_fps = 1,           // A: frames processed in the last second, once per second
    ping_moving = 2,        // B: a moving object followed for MinimumFrameCount frames
    ping_meteor = 4,        // E: a meteor evaluated and saved
    ping_flash = 8,         // F: a flash
    ping_meteor_saved = 16, // I: the details of a saved meteor
};

// The bit of a ping letter (A, B, E, F or I in either case), 0 for any other character.
int ping_bit(char letter);

// True when the mask holds the letter's bit.
bool ping_wanted(int mask, char letter);

// "A fps=%i\n". Returns the length, or 0 when it does not fit.
std::size_t format_ping_fps(char* text, std::size_t size, int frames_per_second);

// The fixed texts "B\n", "E\n" and "F\n" for the letters B, E and F; null for other letters.
const char* ping_event_text(char letter);

// The details of a saved meteor for the I ping.
struct MeteorSavedPing {
    int warning = 0;
    const char* time_text = ""; // "hh:mm:ss"
    double first_seconds = 0.0;
    double last_seconds = 0.0;
    int frames = 0;
    int post_count = 0;
    int pre_count = 0;
    int event_number = 0;
};

// "MeteorSaved=1,warning=%d,time=%s,sec0=%f,secN=%f,frames=%d,postcnt=%d,precnt=%d,eventnum=%d\n".
// Returns the length, or 0 when it does not fit.
std::size_t format_ping_meteor_saved(char* text, std::size_t size, const MeteorSavedPing& ping);

// Writes a ping text to the port without a trailing NUL; what the port cannot take in time is
// dropped (and counted by the port). Returns false when not all of it was sent.
bool send_ping(platform::SerialPort& port, const char* text);

} // namespace stelor::output
