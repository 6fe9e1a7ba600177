// The contents of the four image windows: the content letters, their titles and the rules of the
// choice by key.
#pragma once

namespace stelor::screen {

// The content letters in title-table order: X is index 0, W 1, ..., A 12, the digits 1..9 are
// 13..21 (the backward tracing plots).
inline constexpr const char* content_letters = "XWPLBFSMIRCGA123456789";
inline constexpr int tracing_title_first = 13;

// The 27-character title of a title index 0..21 ("" for any other).
const char* window_title(int index);

// Title index of the backward tracing plot of frame counter F's 300-frame slot:
// 13 + floor((F mod 2700) / 300).
int tracing_title_index(int frame_counter);

// What the run allows in the windows.
struct ContentRules {
    bool equatorial = false;     // P, L, A, B, X, G and 1..9
    bool save_sum_image = false; // M
};

// A key taken as a content letter.
struct ContentChoice {
    bool accepted = false;
    char letter = 0;         // upper case
    int title_index = 0;     // B: the plot of the current 300-frame slot
    int meteor_image = -1;   // 1 for a lower-case m, 0 for M, -1 for other letters
    bool redraw_now = false; // A, B, C, F, G, L, M, P, S, X: the window shows its picture at once
};

// The content choice of a key while a window is selected. Letters I, R, F, S, C and W are always
// accepted; P, L, A, B, X, G and 1..9 only with sky coordinates; M only with sum images. Lower
// case is accepted like upper case. Any other key is not a content letter.
ContentChoice choose_content(int key, const ContentRules& rules, int frame_counter);

// Index of an upper-case content letter in content_letters, -1 when it is none.
int content_index(char letter);

} // namespace stelor::screen
