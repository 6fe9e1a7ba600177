// Reading an existing reference star file for -update, and the file the tool writes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kalibron/reference_file.h"

namespace {

// Collects what the reader reports. Texts are appended, so a test that compares a whole message
// has to clear the string before the next read.
struct Messages : core::MessageSink {
    std::string text;
    void message(const char* t) override { text += t; }
};

// A valid file up to the star count, which each test appends together with its star lines. The
// error cases search for pieces of this text, so a changed value or blank here must be changed
// there as well.
const char* const header =
    "SiteCode 6\nLongitude 14.780800\nLatitude 49.910599\nAltitude 528\n"
    "OperationMode unguided\nReferenceDate 2012 3 22\nReferenceTime 22 5 0\nNoiseLevel 10\n"
    "MaxStarDiameter 4.0\nMinStarDiameter 2.0\nVideoBrightness 120\nVideoContrast 140\n"
    "CenterOfPlate  190  140\nOrderOfPlateConstants 1\n";

// Makes n valid star lines that differ only in name and x: star i sits at 100 + i + 0.25, so star
// 3 is at 103.25. That x is what lets a test pick out one star.
std::string stars(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "RefStar" + std::to_string(i) + "  2.5  0.3   500   5.1234   1.2345 " +
                std::to_string(100 + i) + ".25  50.50\n";
    return text;
}

// Each test gets a fresh state with two known sites. Within one test, however, repeated reads go
// into the same state and the same message string.
class UpdateRead : public ::testing::Test {
  protected:
    void SetUp() override {
        state_ = std::make_unique<kalibron::ToolState>();
        ASSERT_TRUE(kalibron::allocate_lists(*state_));
        state_->width = 384;
        state_->height = 288;
        kalibron::parse_site_file("Ondrejov 14.7808 49.9106 528 6\nArmagh -6.6 54.3 64 1\n",
                                  state_->sites);
        // Sorting puts Armagh before Ondrejov, although the text lists them the other way round.
        // Code 6 is therefore expected at index 1.
        kalibron::sort_sites(state_->sites);
    }
    bool read(const std::string& text) {
        return kalibron::parse_update_file(text, *state_, messages_);
    }
    std::unique_ptr<kalibron::ToolState> state_;
    Messages messages_;
};

TEST_F(UpdateRead, AFileOfTheToolAndOneOfTheDetectionProgram) {
    ASSERT_TRUE(read(std::string(header) + "NumOfRefStars 3\n" + stars(3))) << messages_.text;
    EXPECT_EQ(state_->list->count, 3); // three stars: accepted by the tool
    EXPECT_EQ(state_->site_index, 1);
    EXPECT_EQ(state_->mode, kalibron::Mode::unguided);
    EXPECT_EQ(state_->instants[0].day, 22);
    EXPECT_EQ(state_->instants[0].minute, 5);
    // The file holds diameters and the state their squares: 4.0 becomes 16 and 2.0 becomes 4.
    EXPECT_FLOAT_EQ(state_->largest_star_area, 16.0f);
    EXPECT_FLOAT_EQ(state_->smallest_star_area, 4.0f);
    EXPECT_EQ(state_->video_brightness, 120);
    EXPECT_EQ(state_->video_contrast, 140);
    EXPECT_FLOAT_EQ(state_->circle.x_px, 190.0f);
    EXPECT_NEAR(state_->circle.radius_px, 240.0f, 1e-3); // half the diagonal of 384 x 288
    EXPECT_FLOAT_EQ(state_->list->records[2].x_px, 103.25f);
    EXPECT_FLOAT_EQ(state_->list->records[2].catalog_ra_hours, 5.1234f);
    EXPECT_EQ(state_->list->records[2].pixel_sum, 500);
    EXPECT_EQ(state_->list->records[2].catalog_number, 0);

    // The detection program's file: star count -1, stars until a line without a name.
    std::string text = header;
    // Cuts from the start of the first diameter line to the start of the brightness line, which
    // removes both diameter lines.
    text.replace(text.find("MaxStarDiameter"),
                 text.find("VideoBrightness") - text.find("MaxStarDiameter"), "");
    // The empty line after the seventh star ends the list. The state still holds the first file,
    // so a count of 7 and not 10 shows that the stars are replaced, and the areas below that 16
    // and 4 do not survive.
    ASSERT_TRUE(read(text + "NumOfRefStars -1\n" + stars(7) + "\n")) << messages_.text;
    EXPECT_EQ(state_->list->count, 7);
    EXPECT_FLOAT_EQ(state_->largest_star_area, 25.0f); // diameters 5 and 1 without their lines
    EXPECT_FLOAT_EQ(state_->smallest_star_area, 1.0f);
}

TEST_F(UpdateRead, UnknownSiteCodeTakesTheFileData) {
    std::string text = header;
    // The ten characters replaced are "SiteCode 6", the start of the header.
    text.replace(0, 10, "SiteCode 99");
    ASSERT_TRUE(read(text + "NumOfRefStars 3\n" + stars(3)));
    EXPECT_NE(messages_.text.find("WARNING: Unknown site code!\n         Take data from existing "
                                  "ref file.\n"),
              std::string::npos);
    // The two known sites stay and the file's site is added as a third, which site_index then
    // selects. An unknown code is only a warning, so the read succeeds.
    EXPECT_EQ(state_->sites.count, 3);
    const kalibron::SiteRecord& site = state_->sites.sites[state_->site_index];
    EXPECT_STREQ(site.name, "unknown site code");
    EXPECT_EQ(site.site_code, 99);
    EXPECT_EQ(site.altitude_m, 528);
}

TEST_F(UpdateRead, EveryCheckHasItsMessage) {
    // Changes the first match in a valid file of four stars: "  500 " hits star 1, while star 4
    // needs its x of 104.25 in the search text. If the text is not found, replace throws
    // std::out_of_range, so an outdated case fails instead of testing an unchanged file.
    auto with = [](const std::string& from, const std::string& to) {
        std::string text = std::string(header) + "NumOfRefStars 4\n" + stars(4);
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        const char* message;
    };
    // Each case spoils one thing, so exactly one message is expected. Several values lie just past
    // a limit: 384 is one beyond the last column of the image, and 2 stars are refused where 3 are
    // accepted above. Claiming 5 stars with 4 present fails at the missing fifth.
    const Case cases[] = {
        {with("unguided", "tracked"), "ERROR: Invalid operation mode 'tracked'!\n"},
        {with("2012 3 22", "2100 3 22"), "ERROR: Invalid reference date or time!\n"},
        {with("2012 3 22", "1989 3 22"), "ERROR: Invalid reference date or time!\n"},
        {with("2012 3 22", "2011 2 29"), "ERROR: Invalid reference date or time!\n"},
        {with("22 5 0", "24 5 0"), "ERROR: Invalid reference date or time!\n"},
        {with("NoiseLevel 10", "NoiseLevel 51"), "ERROR: Invalid noise level '51'!\n"},
        {with("NoiseLevel 10", "NoiseLevel 0"), "ERROR: Invalid noise level '0'!\n"},
        {with("MaxStarDiameter 4.0", "MaxStarDiameter 10.5"),
         "ERROR: Invalid maximum star diameter '10.5'!\n"},
        {with("MinStarDiameter 2.0", "MinStarDiameter 0.5"),
         "ERROR: Invalid minimum star diameter '0.5'!\n"},
        {with("VideoBrightness 120", "VideoBrightness 256"),
         "ERROR: Invalid video brightness '256'!\n"},
        {with("VideoContrast 140", "VideoContrast -1"), "ERROR: Invalid video contrast '-1'!\n"},
        {with("CenterOfPlate  190  140", "CenterOfPlate 384 100"),
         "ERROR: Invalid center of plate '( 384, 100)'!\n"},
        {with("OrderOfPlateConstants 1", "OrderOfPlateConstants 4"),
         "ERROR: Invalid order of plate constants '(4)'!\n"},
        {with("NumOfRefStars 4", "NumOfRefStars 2"),
         "ERROR: Invalid number of reference stars (2)!\n"},
        {with("NumOfRefStars 4", "NumOfRefStars 100000"),
         "ERROR: Invalid number of reference stars (100000)!\n"},
        {with("NumOfRefStars 4", "NumOfRefStars 5"), "ERROR: Invalid reference star #5'!\n"},
        {with("RefStar2 ", "Star2 "), "ERROR: Invalid reference star #2'!\n"},
        {with("  500 ", " 100001 "), "ERROR: Invalid reference star #1'!\n"},
        {with("RefStar3  2.5", "RefStar3 10.5"), "ERROR: Invalid reference star #3'!\n"},
        {with("5.1234   1.2345 104.25", "24.0000   1.2345 104.25"),
         "ERROR: Invalid reference star #4'!\n"},
        {with("104.25  50.50", "104.25  288.00"), "ERROR: Invalid reference star #4'!\n"},
        {with("104.25  50.50", "104.25  nan"), "ERROR: Invalid reference star #4'!\n"},
        {with("Latitude 49.910599", "Latitude x"),
         "ERROR: Invalid reference star file: 'Latitude' expected!\n"},
        {with("VideoContrast 140\n", ""),
         "ERROR: Invalid reference star file: 'VideoContrast' expected!\n"},
    };
    for (const Case& c : cases) {
        messages_.text.clear();
        EXPECT_FALSE(read(c.text)) << c.message;
        EXPECT_EQ(messages_.text, c.message);
    }
    // A guided file has no date and time lines; a drifting one has its drift correction.
    std::string guided =
        with("OperationMode unguided\nReferenceDate 2012 3 22\nReferenceTime 22 5 0\n",
             "OperationMode guided\n");
    EXPECT_TRUE(read(guided)) << messages_.text;
    std::string drifting =
        with("OperationMode unguided\nReferenceDate 2012 3 22\nReferenceTime 22 5 0\n",
             "OperationMode drifting\nReferenceDate 2012 3 22\n"
             "ReferenceTime 22 5 0\nDriftCorrection 1.5 -2.25 15.1\n");
    ASSERT_TRUE(read(drifting)) << messages_.text;
    // The second of the three drift values is beta.
    EXPECT_FLOAT_EQ(state_->drift_state.beta_deg, -2.25f);
}

TEST_F(UpdateRead, WrittenFileReadsBack) {
    ASSERT_TRUE(read(std::string(header) + "NumOfRefStars 4\n" + stars(4)));
    state_->list->records[1].pixel_sum = 0; // position only
    // The written file is no plain copy of the state: noise level 3 is expected as 5, and the
    // smallest diameter, read as 2.0, as 1.0.
    state_->noise_level = 3;
    const std::string text = kalibron::format_reference_file(*state_, 4);
    // Compares everything before the first star line. The search does not stop at "NumOfRefStars",
    // where an s follows instead of the 1.
    EXPECT_EQ(text.substr(0, text.find("RefStar1")),
              "SiteCode 6\nLongitude 14.780800\nLatitude 49.910599\nAltitude 528\n"
              "OperationMode unguided\nReferenceDate 2012 3 22\nReferenceTime 22 5 0\n"
              "NoiseLevel 5\nMaxStarDiameter 4.0\nMinStarDiameter 1.0\nVideoBrightness 120\n"
              "VideoContrast 140\nCenterOfPlate  190  140\nOrderOfPlateConstants 1\n"
              "NumOfRefStars 4\n");
    // A pixel sum of 0 is written as dashes, and the read below shows that the reader accepts them
    // in place of a number.
    EXPECT_NE(text.find("RefStar2  2.5  0.3   ---   5.1234   1.2345 102.25  50.50\n"),
              std::string::npos);
    EXPECT_TRUE(read(text)) << messages_.text;
}

} // namespace
