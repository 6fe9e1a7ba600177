// Where everything stands on the 1024 x 768 main screen: the four image windows of the working
// size W x H, the logo, clock and counter panels, the shower box, the message area, the graph box,
// the window titles and the status line.
#pragma once

namespace stelor::screen {

// A child window: top-left corner and size in pixels of the main screen.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline constexpr int window_count = 4; // 0 upper left, 1 upper right, 2 lower left, 3 lower right
inline constexpr int title_length = 27;
inline constexpr int graph_rows = 92;

struct ScreenLayout {
    int width = 0;  // W
    int height = 0; // H
    bool equatorial = false;
    Box logo;
    Box clock;
    Box counter;
    Box shower; // only with sky coordinates (width 0 otherwise)
    Box messages;
    Box graph;
    Box windows[window_count];
};

// The layout for image windows of W x H (384 x 288 PAL, 320 x 240 NTSC); the shower box exists
// and the message area is narrower with sky coordinates.
ScreenLayout screen_layout(int width, int height, bool equatorial);

// Start column of a title of n characters over window i (centred on the window), and its row.
int title_x(const ScreenLayout& layout, int window, int length);
int title_y(int window);

// Start column of a status text of n characters (centred on 698 - W/4) and its row.
int status_x(const ScreenLayout& layout, int length);
inline constexpr int status_y = 317;

// Start column of a text of n characters centred on x (8-pixel characters).
inline int centred_x(int centre, int length) {
    return centre - 4 * length;
}

} // namespace stelor::screen
