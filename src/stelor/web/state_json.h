// The page's state text: the run state, the log's last lines and the meteors as JSON.
#pragma once

#include <string>

#include "stelor/web/page_state.h"

namespace stelor::web {

// Appends `text` as a JSON string (quotes included) to `out`: the log's degree byte 0xF8 becomes
// "°", a two-byte UTF-8 character stays as it is, control bytes and other bytes above 0x7F become
// escapes or "?", so the result is always valid UTF-8.
void append_json_string(std::string& out, const char* text);

// The state as a JSON object:
// {"phase":..,"date":..,"time":..,"frames":..,"fps":..,"meteor_count":..,"threshold":..,
//  "limiting_magnitude":..|null,"log":[..],"meteors":[{"number":..,"time":..,"frames":..,
//  "duration_s":..,"velocity_deg_s":..,"snr":..,"shower":..,"magnitude":..|null,
//  "image":true|false},..]} with the meteors newest first.
std::string state_json(const StateCopy& state);

} // namespace stelor::web
