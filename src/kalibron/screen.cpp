/*
 * Lays out the display and turns the tool state into the text shown on it. set_up allocates one
 * buffer and makes six windows inside it, and has to succeed before anything is drawn or labelled.
 * The help, data and table views share one pattern: a function without access to the screen
 * supplies the lines, and a drawing function clears the window and places them. A redraw therefore
 * replaces the whole content of its window but leaves the frame and the labels, which lie outside
 * it.
 */
#include "kalibron/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kalibron {

namespace {

// Used for clearing the buffer and as the background of labels, so that a label blends into the
// area between the windows.
constexpr std::uint8_t screen_grey = 64;

// The inner area of a window in buffer pixels. The frame is drawn one pixel outside it, so
// neighbouring places must leave room for that.
struct WindowPlace {
    int x, y, w, h;
};

// Draws a label on the display buffer (background 64).
void label(Screen& s, int x, int y, const char* text) {
    platform::DrawColours colours{255, screen_grey};
    platform::draw_text(s.buffer.view(), colours, x, y, text);
}

// The frame goes onto the parent, not into the window, so a later clear of the window can't erase
// it. For the place {30, 30, 550, 188} its corners are (29, 29) and (580, 218), while the window
// itself ends at column 579 and row 217. False when the child view can't be made; nothing has been
// drawn then.
bool make_window(Screen& s, const WindowPlace& place, core::GreyView& window) {
    const core::GreyView parent = s.buffer.view();
    if (!platform::make_child(parent, place.x, place.y, place.w, place.h, window)) return false;
    platform::clear(window, 0);
    platform::DrawColours frame{255, 0};
    platform::draw_rectangle(parent, frame, place.x - 1, place.y - 1, place.x + place.w,
                             place.y + place.h);
    return true;
}

// The number in front of a text is its y position inside the dialog window, which is 188 pixels
// high; show_help draws all lines from x = 10. A line added here has to keep within that height
// and the width of 550.
const HelpLine help0[] = {{15, "Please, choose the observing site!"},
                          {45, "Use the cursor keys up and down to scroll through the list."},
                          {65, "Shift accelerates the scrolling."},
                          {95, "Press Enter when finished!"}};
const HelpLine help1[] = {{15, "Please, enter the center of plate!"},
                          {45, "Use the cursor keys up, down, left, and right to move the circle."},
                          {65, "+ and - alter its diameter. Shift accelerates all operations."},
                          {95, "Press Enter when finished!"}};
const HelpLine help2[] = {
    {15, "Please, identify the field of view!"},
    {40, "The cursor keys modify the coordinates of the plate center. Press e"},
    {55, "to switch between moving along the local and equatorial coordinate"},
    {70, "axes. + and - modify the size of the field of view. b and f show"},
    {85, "brighter or fainter catalog stars. r and l rotate the field of view"},
    {100, "and g plots a grid for orientation. Shift accelerates all"},
    {115, "operations. With CTRL-O you can jump to Orion, with CTRL-U to Ursa"},
    {130, "Major, and with CTRL-X to the southern cross."},
    {155, "Press Enter when finished!"},
    {172, "a identifies the field automatically from the detected stars."}};
// The fullest page: twelve lines, mostly 15 pixels apart, with the last moved up to 13 below its
// neighbour so that it starts at 176 and leaves 12 rows of the dialog.
const HelpLine help3[] = {
    {8, "Please, select the reference stars!"},
    {28, "Use the cursor keys to select a star in the image. n skips to the"},
    {43, "next star. Press +/- to browse through the star catalog, and Enter"},
    {58, "to use the star (x for position only). d deletes the nearest"},
    {73, "reference star, D the star with the largest position error, l the"},
    {88, "last measured star, L all stars with large position errors and O"},
    {103, "all outliers. t toggles the reference star display, o alters the"},
    {118, "order of plate constants. c shows the coordinate grid. e/E enhance"},
    {133, "the contrast in the zoom image, s/S and p/P control the size and"},
    {148, "power of a high pass filter. r resets to the original value, and g"},
    {163, "removes the crosshair. i inverts the image. Press ESC to quit!"},
    {176, "a pairs every unambiguous star and removes the outliers."}};
const HelpLine help4[] = {{15, "Use the cursor keys to move the crosshair."},
                          {35, "Press o to change the order of plate constants,"},
                          {55, "or Enter to continue."}};
const HelpLine help5[] = {{15, "Press Enter to continue."}};
const HelpLine help6[] = {{15, "One moment, please ..."}};
const HelpLine help7[] = {{15, "WARNING!"},
                          {45, "At least four reference stars must be identified!"}};
const HelpLine help8[] = {{15, "WARNING!"}, {45, "At least four reference stars must be visible!"}};
const HelpLine help9[] = {{15, "Please, enter the brightness threshold for stars!"},
                          {45, "Use + and - to alter the threshold. Shift accelerates"},
                          {65, "the operation."},
                          {95, "Press Enter when finished!"}};
const HelpLine help10[] = {{15, "Was the camera system unguided (u) or guided (g)?"}};
const HelpLine help11[] = {{15, "Please, enter the reference date and time!"},
                           {45, "Use y and shift y, m and shift m and d and shift d to alter"},
                           {65, "the date. The time is modified with h and shift h, i and"},
                           {85, "shift i, and s and shift s."},
                           {115, "Press Enter when finished!"}};
const HelpLine help12[] = {{15, "Please, identify the field of view!"},
                           {45, "The cursor keys left and right alter the right ascension,"},
                           {65, "up and down the declination of the center of plate. b and f"},
                           {85, "show brighter or fainter catalog stars. r and l rotate the field"},
                           {105, "of view and g plots a grid for orientation."},
                           {125, "Shift accelerates all operations."},
                           {155, "Press Enter when finished!"}};
const HelpLine help13[] = {{15, "Please, select the reference stars!"},
                           {45, "Use the cursor keys to select a star in the reference image. n"},
                           {65, "skips to the next star. Press + and - to browse through the star"},
                           {85, "catalog, and Enter to take over the star. d deletes the"},
                           {105, "reference star nearest to the current position."},
                           {135, "Press ESC when finished!"}};
const HelpLine help14[] = {{15, "Do you really want to quit the measurement of this image (y/n)?"}};

// Keeps the length beside the pointer, because the pages have different numbers of lines and carry
// no end mark.
struct HelpText {
    const HelpLine* lines;
    int count;
};

// Counts the lines with sizeof, which works on the array itself; given a pointer it would yield a
// wrong count.
#define HELP(a)                                                                                    \
    { a, static_cast<int>(sizeof a / sizeof a[0]) }
// The position in this table is the number passed to show_help, so pages must not be reordered.
// More entries than help_count do not compile; with fewer, the rest would hold a null pointer and
// a count of 0, which draws an empty page.
const HelpText help_texts[help_count] = {HELP(help0),  HELP(help1),  HELP(help2),  HELP(help3),
                                         HELP(help4),  HELP(help5),  HELP(help6),  HELP(help7),
                                         HELP(help8),  HELP(help9),  HELP(help10), HELP(help11),
                                         HELP(help12), HELP(help13), HELP(help14)};
#undef HELP

// True for the second image of drift mode.
bool drift_second(const ToolState& s, int image) {
    return s.drift && image > 0;
}

} // namespace

bool Screen::set_up(int image_width, int image_height) {
    // Stored before the windows are made, because the image and catalog windows take their size
    // from these members, and the two label functions compute their position from width.
    width = image_width;
    height = image_height;
    if (!buffer.allocate(platform::display_width, platform::display_height)) return false;
    platform::clear(buffer.view(), screen_grey);
    // Created in the order dialog, data screen, table, image, catalog, zoom.
    if (!make_window(*this, {30, 30, 550, 188}, dialog) ||
        !make_window(*this, {30, 248, 550, 180}, data) ||
        !make_window(*this, {30, 458, 550, 288}, table) ||
        !make_window(*this, {610, 140, width, height}, image) ||
        !make_window(*this, {610, 458, width, height}, catalog) ||
        !make_window(*this, {610, 30, 80, 80}, zoom))
        return false;
    // The labels sit in the gaps between the windows: the dialog ends at row 217 and the data
    // screen starts at 248, so its label goes to 228. Moving a window means moving its label too.
    label(*this, 270, 10, "Input");
    label(*this, 246, 228, "Data Screen");
    label(*this, 230, 438, "Reference Stars");
    label(*this, 634, 10, "Zoom");
    return true;
}

void Screen::label_image(int number) {
    char text[40];
    std::snprintf(text, sizeof text, "Reference Image %i", number);
    // Starts 68 pixels left of the middle of the image window, which lies at 610 + width / 2, and
    // so centres a text 136 pixels wide. An image 384 wide has its middle at 802 and the label at
    // 734.
    label(*this, width / 2 + 542, 120, text);
}

void Screen::label_catalog(const char* text) {
    // As for the image label, but 48 pixels left of the middle, which centres a text 96 pixels
    // wide; a text of another length sits off centre.
    label(*this, width / 2 + 562, 438, text);
}

void Screen::text(const core::GreyView& window, int x, int y, const char* t) {
    platform::DrawColours colours{255, 0};
    platform::draw_text(window, colours, x, y, t);
}

// An unknown number gives a null pointer together with a count of 0, so a caller that loops up to
// count never touches the pointer.
const HelpLine* help_lines(int number, int& count) {
    if (number < 0 || number >= help_count) {
        count = 0;
        return nullptr;
    }
    count = help_texts[number].count;
    return help_texts[number].lines;
}

// Clears the dialog before the page is looked up, so an unknown number leaves it empty instead of
// showing the previous page.
void show_help(Screen& screen, int number) {
    platform::clear(screen.dialog, 0);
    int count = 0;
    const HelpLine* lines = help_lines(number, count);
    for (int i = 0; i < count; ++i) screen.text(screen.dialog, 10, lines[i].y, lines[i].text);
}

// Writes one line of the data screen, cut to size by snprintf. Lines run from 0 to 10, and any
// other number is treated like 10. The image index picks the instant and, in drift mode, decides
// what the last line shows.
void data_screen_line(const ToolState& s, int image, int line, char* text, int size) {
    const SiteRecord* site = s.sites.count > 0 ? &s.sites.sites[s.site_index] : nullptr;
    const SiteRecord empty{};
    // With an empty site list the text comes from a default record, so the cases below can use
    // site without testing it. Otherwise site_index must be a valid entry.
    if (site == nullptr) site = &empty;
    const Instant& t = s.instants[image];
    switch (line) {
    case 0: {
        const int n =
            std::snprintf(text, size, "Observing Site                         : %s ", site->name);
        // The code is appended behind the name just when it is not 0 and the first part fitted; n
        // is then the position of the terminating zero, and size - n the room left from there.
        if (site->site_code != 0 && n >= 0 && n < size)
            std::snprintf(text + n, size - n, "(%i)", site->site_code);
        break;
    }
    case 1:
        // A space or the closing quote has to follow \xF8 in these strings, because a hex escape
        // takes in all hex digits that come directly after it.
        std::snprintf(text, size,
                      "Geographic Coordinates                 : %.2f\xF8 / %.2f\xF8 / %im   ",
                      static_cast<double>(site->longitude_deg),
                      static_cast<double>(site->latitude_deg), site->altitude_m);
        break;
    case 2:
        std::snprintf(text, size, "Operation Mode                         : %s", mode_name(s.mode));
        break;
    case 3:
        if (s.mode == Mode::unguided || s.mode == Mode::drifting)
            std::snprintf(text, size,
                          "Reference Date and Time                : %04i/%02i/%02i, %02i:%02i:%02i",
                          t.year, t.month, t.day, t.hour, t.minute, t.second);
        else
            std::snprintf(text, size, "Reference Date and Time                : unknown");
        break;
    case 4:
        std::snprintf(text, size, "Diameter of the Field of View          : %.1f\xF8",
                      static_cast<double>(s.diameter_deg));
        break;
    case 5:
        std::snprintf(text, size, "Tilt of the Field of View              : %i\xF8", s.tilt_deg);
        break;
    case 6:
        std::snprintf(text, size, "Limiting Magnitude for Reference Stars : %3.1f mag / noise %i ",
                      static_cast<double>(s.limiting_mag), s.noise_level);
        break;
    case 7:
        // A negative count means that there is no detection result, shown as "-", which keeps it
        // apart from a detection that found 0 stars.
        if (s.detected->count < 0)
            std::snprintf(text, size, "Number of Detected Stars               : -");
        else
            std::snprintf(text, size, "Number of Detected Stars               : %i",
                          s.detected->count);
        break;
    case 8:
        std::snprintf(text, size, "Number of Reference Stars              : %i",
                      s.list->count > 0 ? s.list->count - 1 : 0);
        break;
    case 9:
        // More than 4 records means that the line above shows at least 4 stars; below that no
        // error is shown.
        if (s.list->count > 4)
            std::snprintf(text, size, "Mean Squared L1O Position Error        : %.2f'",
                          static_cast<double>(s.list->mean_error_arcmin));
        else
            std::snprintf(text, size, "Mean Squared Position Error            : -");
        break;
    default:
        // The second image of drift mode shows the drift correction in place of the plate order.
        // Values appear once at least two records exist from first_index on: with first_index 10
        // that takes a list of 12.
        if (drift_second(s, image)) {
            if (s.first_index + 1 < s.list->count)
                std::snprintf(
                    text, size,
                    "Drift Correction (alpha/beta/vel)      : %.2f\xF8 %.2f\xF8 %.2f\xF8   ",
                    static_cast<double>(s.drift_state.alpha_deg),
                    static_cast<double>(s.drift_state.beta_deg),
                    static_cast<double>(s.drift_state.vel));
            else
                std::snprintf(text, size, "Drift Correction (alpha,beta,vel)      : -     -     -");
        } else {
            std::snprintf(text, size, "Order of Plate Constants               : %i", s.order);
        }
        break;
    }
}

void draw_data_screen(Screen& screen, const ToolState& s, int image) {
    platform::clear(screen.data, 0);
    char text[300];
    for (int line = 0; line < 11; ++line) {
        data_screen_line(s, image, line, text, sizeof text);
        // The eleven lines start at y = 10 and end at 160, inside the window's height of 180.
        screen.text(screen.data, 10, 10 + 15 * line, text);
    }
}

// Fills rows with the end of the star list and returns how many it wrote, at most 16. For the
// second drift image the list starts at first_index. Fewer than 16 stars leave room for a centre
// row on top, so 15 stars also make 16 rows; from 16 on the centre row is dropped and the last 16
// stars are shown. A list of 20 from 0 gives the stars numbered 5 to 20.
int star_table_rows(const ToolState& s, int image, bool with_errors, char (*rows)[160]) {
    const int from = drift_second(s, image) ? s.first_index : 0;
    int n = 0;
    int first = 0;
    if (s.list->count - from < 16) {
        std::snprintf(rows[n++], 160,
                      "%5i  center %6.3f %7.3f  ---   ---   ---  %5.1f  %5.1f    ---", 0,
                      static_cast<double>(s.centre_ra_hours[image]),
                      static_cast<double>(s.centre_dec_deg[image]),
                      static_cast<double>(s.circle.x_px), static_cast<double>(s.circle.y_px));
        first = from;
    } else {
        // Can't reach back into the first image's stars: this branch needs count - from >= 16, so
        // count - 16 is at least from.
        first = s.list->count - 16;
    }
    // Taken over the stars shown, not the whole list, and before the first of them is formatted,
    // so that all rows print their errors with the same number of decimals: one star at 120
    // arcminutes makes the others lose theirs as well.
    float largest = 0.0f;
    for (int i = first; i < s.list->count; ++i)
        largest = std::max(largest, s.list->error_arcmin[i]);
    for (int i = first; i < s.list->count; ++i) {
        const RefStarRecord& r = s.list->records[i];
        char number[16], sum[16];
        // Numbers and sums below 1 mean that there is no value; dashes take their place.
        if (r.catalog_number < 1)
            std::snprintf(number, sizeof number, "-------");
        else
            std::snprintf(number, sizeof number, "%7i", r.catalog_number);
        if (r.pixel_sum < 1)
            std::snprintf(sum, sizeof sum, "  ---");
        else
            std::snprintf(sum, sizeof sum, "%5i", r.pixel_sum);
        // error_arcmin runs parallel to records, so both are read with the same index. The error
        // is fetched in all cases but printed only when with_errors is set.
        const double ra = r.catalog_ra_hours, dec = r.dec_deg, mag = r.mag, bv = r.bv, x = r.x_px,
                     y = r.y_px, err = s.list->error_arcmin[i];
        char* row = rows[n++];
        if (with_errors && largest >= 100.0f)
            std::snprintf(row, 160, "%5i %s %6.3f %7.3f %5.0f  %4.1f  %4.1f  %5.1f  %5.1f  %s",
                          i + 1, number, ra, dec, err, mag, bv, x, y, sum);
        else if (with_errors)
            std::snprintf(row, 160, "%5i %s %6.3f %7.3f %5.1f %4.1f  %4.1f  %5.1f  %5.1f  %s",
                          i + 1, number, ra, dec, err, mag, bv, x, y, sum);
        else
            std::snprintf(row, 160, "%5i %s %6.3f %7.3f  ---  %4.1f  %4.1f  %5.1f  %5.1f  %s",
                          i + 1, number, ra, dec, mag, bv, x, y, sum);
    }
    return n;
}

void draw_star_table(Screen& screen, const ToolState& s, int image, bool with_errors) {
    platform::clear(screen.table, 0);
    screen.text(screen.table, 10, 15,
                " #     PPM     RA      DE     L1O  MAG   B-V    x      y   pixelsum");
    // Must hold at least the 16 rows that star_table_rows can write, with the row length of 160
    // that its parameter type demands.
    char rows[17][160];
    const int n = star_table_rows(s, image, with_errors, rows);
    // Rows start 15 pixels below the heading; the sixteenth is at y = 255, inside the window's
    // height of 288.
    for (int i = 0; i < n; ++i) screen.text(screen.table, 2, 30 + 15 * i, rows[i]);
}

} // namespace kalibron
