/*
 * Computes pixel positions from the image window size: the left column's right edge stays at x 589
 * and the right column is centred on 806, whatever the width.
 */
#include "stelor/screen/screen_layout.h"

namespace stelor::screen {

ScreenLayout screen_layout(int width, int height, bool equatorial) {
    ScreenLayout l;
    l.width = width;
    l.height = height;
    l.equatorial = equatorial;
    l.logo = {25, 25, 155, 132};
    l.clock = {25, 181, 155, 132};
    l.counter = {25, 338, 155, 288};
    if (equatorial) {
        // The message area gives up its left 180 pixels to the shower box; both variants end at x
        // 589.
        l.shower = {25, 650, 155, 92};
        l.messages = {205, 650, 384, 92};
    } else {
        l.messages = {25, 650, 564, 92};
    }
    l.graph = {806 - width / 2, 650, width, graph_rows};
    l.windows[0] = {589 - width, 25, width, height};
    l.windows[1] = {806 - width / 2, 25, width, height};
    l.windows[2] = {589 - width, 338, width, height};
    l.windows[3] = {806 - width / 2, 338, width, height};
    return l;
}

int title_x(const ScreenLayout& layout, int window, int length) {
    int centre = window % 2 == 0 ? 589 - layout.width / 2 : 806;
    return centred_x(centre, length);
}

int title_y(int window) {
    return window < 2 ? 4 : 317;
}

// 698 - W/4 is the middle of the gap between the columns: for W 384 the gap runs from 589 to 614
// and the centre is 602.
int status_x(const ScreenLayout& layout, int length) {
    return centred_x(698 - layout.width / 4, length);
}

} // namespace stelor::screen
