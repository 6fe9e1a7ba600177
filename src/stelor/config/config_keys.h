// The table of configuration keys: name, value type, accepted values and the field each sets.
#pragma once

#include "stelor/config/config_record.h"

namespace stelor::config {

enum class ValueType {
    integer,
    real,
    yes_no,
    text,
    time_of_day,
    date,
    signal_type,   // PAL or NTSC
    resolution,    // full or max
    single_frames, // yes, no or first
    pc_clock_time, // UT or local
    log_encoding,  // UTF-8 or CP437
    clock_x,       // 14 x positions
    clock_y,       // 14 y positions
    window,        // one content letter
};

struct KeyInfo {
    const char* name;
    ValueType type;
    int min = 0; // integer range, inclusive
    int max = 0;
    bool zero_too = false; // 0 accepted besides the range
    float real_min = 0.0f; // real range, inclusive
    float real_max = 0.0f;
    const char* expected = nullptr;   // range text of a real, or the text of a text key
    int Config::*int_field = nullptr; // integer, yes/no and word keys
    float Config::*real_field = nullptr;
    char (Config::*text_field)[text_size] = nullptr;
    TimeOfDay Config::*time_field = nullptr;
    DayMonthYear Config::*date_field = nullptr;
    char Config::*window_field = nullptr;
    int window = 0; // WindowPosition of a window key
};

// All keys, in the order in which a line is offered to them.
const KeyInfo* config_keys();
int config_key_count();

// The key of the given name (exact spelling), or null.
const KeyInfo* find_key(const char* name);

} // namespace stelor::config
