// The screen: layout, help texts, data screen lines and the reference star table.
#include "kalibron/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Gives a test its own state: lists allocated, images of 384 x 288 and one site with code 6.
// EXPECT_TRUE stands here because ASSERT_TRUE returns without a value, which a function with a
// result does not allow.
std::unique_ptr<kalibron::ToolState> state() {
    auto s = std::make_unique<kalibron::ToolState>();
    EXPECT_TRUE(kalibron::allocate_lists(*s));
    s->width = 384;
    s->height = 288;
    kalibron::parse_site_file("Ondrejov 14.7808 49.9106 528 6\n", s->sites);
    return s;
}

std::string line(const kalibron::ToolState& s, int image, int n) {
    char text[300];
    kalibron::data_screen_line(s, image, n, text, sizeof text);
    return text;
}

TEST(Screen, WindowsSitWhereTheLayoutSays) {
    auto screen = std::make_unique<kalibron::Screen>();
    ASSERT_TRUE(screen->set_up(384, 288));
    const core::GreyView all = screen->buffer.view();
    // Equal addresses show that the window is a view into the display buffer and no copy: its
    // first pixel is column 610 of row 140.
    EXPECT_EQ(screen->image.pixels, all.row(140) + 610);
    EXPECT_EQ(screen->catalog.pixels, all.row(458) + 610);
    EXPECT_EQ(screen->table.height, 288);
    EXPECT_EQ(all.row(0)[0], 64);           // display grey
    EXPECT_EQ(all.row(29)[100], 255);       // the dialog's frame, one pixel outside it
    EXPECT_EQ(screen->dialog.row(5)[5], 0); // cleared window
    // Nothing reads the screen after this call, so the test leaves open what a refused size does
    // to the windows.
    EXPECT_FALSE(screen->set_up(384, 400)); // the image window would leave the display
}

TEST(Screen, FifteenHelpTexts) {
    int count = 0;
    EXPECT_STREQ(kalibron::help_lines(kalibron::help_mode, count)[0].text,
                 "Was the camera system unguided (u) or guided (g)?");
    EXPECT_EQ(kalibron::help_lines(kalibron::help_selection, count)[10].y, 163);
    // The automatic pairing's line below the stage's own.
    EXPECT_EQ(count, 12);
    // The index uses the count stored by the call to its left, which C++17 evaluates first. The 12
    // left from the selection text would pick a line by the wrong count.
    EXPECT_STREQ(kalibron::help_lines(kalibron::help_field, count)[count - 1].text,
                 "a identifies the field automatically from the detected stars.");
    EXPECT_EQ(kalibron::help_lines(15, count), nullptr);
    for (int i = 0; i < kalibron::help_count; ++i) {
        EXPECT_NE(kalibron::help_lines(i, count), nullptr);
        EXPECT_GT(count, 0);
    }
}

TEST(Screen, DataScreenLines) {
    auto s = state();
    s->mode = kalibron::Mode::unguided;
    s->instants[0] = {2012, 3, 22, 22, 5, 0};
    EXPECT_EQ(line(*s, 0, 0), "Observing Site                         : Ondrejov (6)");
    EXPECT_EQ(line(*s, 0, 1),
              "Geographic Coordinates                 : 14.78\xF8 / 49.91\xF8 / 528m   ");
    EXPECT_EQ(line(*s, 0, 3), "Reference Date and Time                : 2012/03/22, 22:05:00");
    EXPECT_EQ(line(*s, 0, 7), "Number of Detected Stars               : -");
    EXPECT_EQ(line(*s, 0, 8), "Number of Reference Stars              : 0");
    EXPECT_EQ(line(*s, 0, 9), "Mean Squared Position Error            : -");
    s->list->count = 5;
    s->list->mean_error_arcmin = 1.234f;
    // The line shows one less than the list's count, 5 giving 4, yet the empty list above gives 0
    // and not -1.
    EXPECT_EQ(line(*s, 0, 8), "Number of Reference Stars              : 4");
    EXPECT_EQ(line(*s, 0, 9), "Mean Squared L1O Position Error        : 1.23'");
    EXPECT_EQ(line(*s, 0, 10), "Order of Plate Constants               : 1");
    s->drift = true;
    s->first_index = 5;
    EXPECT_EQ(line(*s, 1, 10), "Drift Correction (alpha,beta,vel)      : -     -     -");
    s->mode = kalibron::Mode::guided;
    s->sites.sites[0].site_code = 0;
    EXPECT_EQ(line(*s, 0, 0), "Observing Site                         : Ondrejov ");
    // The instant set at the start is still stored, so "unknown" comes from the guided mode and
    // not from an empty date. Likewise site code 0 drops the brackets but keeps the blank before
    // them.
    EXPECT_EQ(line(*s, 0, 3), "Reference Date and Time                : unknown");
}

} // namespace

namespace {

TEST(Screen, StarTableRows) {
    auto s = state();
    s->centre_ra_hours[0] = 5.6f;
    s->circle = {192, 144, 144, 144 * 144};
    s->list->count = 3;
    s->list->records[0].catalog_number = 1234;
    s->list->records[0].mag = 2.5f;
    s->list->records[0].catalog_ra_hours = 5.5f;
    s->list->records[0].dec_deg = -1.25f;
    s->list->records[0].x_px = 100.25f;
    s->list->records[0].y_px = 50.5f;
    s->list->records[0].pixel_sum = 812;
    char rows[17][160];
    ASSERT_EQ(kalibron::star_table_rows(*s, 0, false, rows), 4);
    EXPECT_STREQ(rows[0], "    0  center  5.600   0.000  ---   ---   ---  192.0  144.0    ---");
    // Row 1 is record 0, since the centre takes row 0. The x of 100.25 is an exact tie in binary
    // and prints as 100.2, the even digit.
    EXPECT_STREQ(rows[1], "    1    1234  5.500  -1.250  ---   2.5   0.0  100.2   50.5    812");
    EXPECT_STREQ(rows[2], "    2 -------  0.000   0.000  ---   0.0   0.0    0.0    0.0    ---");
    s->list->count = 5;
    s->list->error_arcmin[0] = 1.25f;
    kalibron::star_table_rows(*s, 0, true, rows);
    EXPECT_STREQ(rows[1], "    1    1234  5.500  -1.250   1.2  2.5   0.0  100.2   50.5    812");
    // One large error changes the format of the other rows too: record 0 still has 1.25, but its
    // row now shows 1.
    s->list->error_arcmin[2] = 150.0f; // an error of 100' or more: whole arcminutes
    kalibron::star_table_rows(*s, 0, true, rows);
    EXPECT_STREQ(rows[1], "    1    1234  5.500  -1.250     1   2.5   0.0  100.2   50.5    812");
    // Twenty records: rows 5 to 20, no centre row.
    s->list->count = 20;
    // The table keeps the end of a long list, so rows[0] holds star 5, which is record 4.
    ASSERT_EQ(kalibron::star_table_rows(*s, 0, true, rows), 16);
    EXPECT_EQ(std::string(rows[0]).substr(0, 5), "    5");
    EXPECT_EQ(std::string(rows[15]).substr(0, 5), "   20");
}

} // namespace
