// The minute step in the run: it waits for the first H frames and for a frame without regions
// of interest, covers the minute before, calls the minute's consumers in order, and the running
// minute is written at shut-down (or the warning when the history file has been lost).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stelor/output/temp_dir.h"
#include "stelor/run/flux_step.h"
#include "stelor/run/minute_step.h"
#include "stelor/run/run.h"
#include "stelor/time/observing_date.h"

namespace {

using stelor::run::MinuteRecord;
using testing_support::read_file;
using testing_support::TempDir;

struct MinuteStepFixture : ::testing::Test {
    TempDir dir;
    std::unique_ptr<stelor::run::Run> run = std::make_unique<stelor::run::Run>();
    stelor::run::Run& r = *run;
    std::FILE* console = nullptr;
    std::vector<std::string> calls;
    int last_second = -1;

    void SetUp() override {
        r.config.EquatorialCoordinates = 1;
        r.config.VideoSignalType = 0;
        r.state.width = 384;
        r.state.height = 288;
        r.plate = std::make_unique<astro::Plate>();
        r.plate->corrected_collection_area_km2 = 1000.0;
        r.reference_settings.noise_level = 10;
        r.reference_settings.max_star_diameter_px = 5.0f;
        r.field_stars.catalog_path = "no-such-catalog.tyc"; // no field stars: LM 0
        ASSERT_TRUE(stelor::detect::allocate_pipeline(r.pipeline, 384, 288, 1, false));
        ASSERT_TRUE(stelor::detect::start_detection(r.detection, 384, 288, 5.0f));
        ASSERT_TRUE(stelor::run::allocate_star_monitor(r));
        std::snprintf(r.base_directory, sizeof r.base_directory, "%s/", dir.path().c_str());
        r.frame_time.date.date = {12, 8, 2020};
        stelor::time::build_date_texts(r.frame_time.date);
        r.night = r.frame_time.date; // started in the evening: the night is named by its date
        console = std::tmpfile();
        r.out.console = console;
        ASSERT_TRUE(stelor::run::create_lm_history_file(r));
        r.minute_consumers.update_collection_area = [this](stelor::run::Run&) {
            calls.push_back("area");
        };
        r.minute_consumers.update_flux = [this](stelor::run::Run&, const MinuteRecord& m) {
            char text[64];
            std::snprintf(text, sizeof text, "flux %02i:%02i %.0f%s", m.hour, m.minute,
                          r.flux.teff_s, m.last_of_night ? " last" : "");
            calls.push_back(text);
            r.flux.teff_s = 0; // the rows take the minute's effective time
        };
        r.minute_consumers.upload = [this](stelor::run::Run& run) {
            calls.push_back("upload " + std::to_string(run.frame_time.minute));
        };
        set_time(21, 59, 50.0f);
        stelor::run::start_star_monitor(r);
        last_second = 50;
    }
    void TearDown() override {
        stelor::run::close_star_monitor(r);
        if (console != nullptr) std::fclose(console);
    }
    void set_time(int hour, int minute, float seconds) {
        r.frame_time.hour = hour;
        r.frame_time.minute = minute;
        r.frame_time.seconds = seconds;
        r.frame_instant.year = 2020;
        r.frame_instant.month = 8;
        r.frame_instant.day = hour < 12 ? 13 : 12; // the night of 12 August
        r.frame_instant.hour = hour;
        r.frame_instant.minute = minute;
        r.frame_instant.seconds = seconds;
    }
    // One frame at 25 frames per second from the given time on, with or without a region of
    // interest in the frame before.
    void frame(int regions_before = 0) {
        ++r.state.frame_counter;
        r.detected.regions.regions = regions_before;
        stelor::run::star_step(r);
        // The panel's account of observing time: a second at every change of the clock's second.
        const int second = static_cast<int>(r.frame_time.seconds);
        if (second != last_second) r.flux.teff_s += 1.0;
        last_second = second;
    }
    // Frames of a 25 Hz clock from hour:minute:second for `count` frames.
    void frames(int hour, int minute, float second, int count, int regions = 0) {
        for (int i = 0; i < count; ++i) {
            float s = second + i / 25.0f;
            int m = minute, h = hour;
            while (s >= 60.0f) {
                s -= 60.0f;
                ++m;
            }
            if (m >= 60) {
                m -= 60;
                h = (h + 1) % 24;
            }
            set_time(h, m, s);
            frame(regions);
        }
    }
    std::string history() {
        std::fflush(r.stars.history.file);
        return read_file(dir.file("20200812.mag"));
    }
    std::string console_text() {
        std::fflush(console);
        std::rewind(console);
        std::string text;
        for (int c; (c = std::fgetc(console)) != EOF;) text += static_cast<char>(c);
        return text;
    }
};

TEST_F(MinuteStepFixture, TheFirstHFramesPassTheMinuteWithoutAStep) {
    EXPECT_EQ(history(), "Date: 12.08.2020\nTime  Teff  NL #DS RLM #RS #IS LM     ECA\n");
    frames(21, 59, 50.0f, 287); // to 22:00:01.44, frame 287 < H
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(r.stars.last_minute, 0);
    frames(22, 0, 1.48f, 1500); // the minute 22:01 comes after frame H
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "area");
    EXPECT_EQ(calls[2], "upload 1"); // by the parity of the present minute
    // Teff: the seconds 21:59:51 to 22:00:59, 69 s.
    EXPECT_EQ(history().substr(59), "22:00 1.150 10   0 0.0   0   0 0.00   0.0\n");
}

TEST_F(MinuteStepFixture, AMeteorInViewPostponesTheStepAndTheNextLineCoversMore) {
    frames(21, 59, 50.0f, 300); // to 22:00:01.96
    frames(22, 0, 2.0f, 1450);  // to 22:00:59.96
    frames(22, 1, 0.0f, 50, 1); // two seconds with a meteor in view
    EXPECT_TRUE(calls.empty());
    frames(22, 1, 2.0f, 1); // the first frame after it
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "flux 22:00 71"); // 21:59:51 .. 22:01:01
    frames(22, 1, 2.04f, 1449);           // to 22:01:59.96
    frames(22, 2, 0.0f, 1);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4], "flux 22:01 58"); // 22:01:02 .. 22:01:59
    const std::string text = history();
    EXPECT_NE(text.find("\n22:00 1.183 "), std::string::npos) << text;
    EXPECT_NE(text.find("\n22:01 0.967 "), std::string::npos) << text;
}

TEST_F(MinuteStepFixture, TheRunningMinuteAtShutDownAndALostHistoryFile) {
    frames(21, 59, 50.0f, 1800); // to 22:01:01.96: one step, then two seconds of 22:01
    ASSERT_EQ(calls.size(), 3u);
    stelor::run::last_minute_at_shut_down(r);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3], "flux 22:01 2 last");
    EXPECT_NE(history().find("22:01 0.033 10   0 0.0   0   0 0.00   0.0\n"), std::string::npos)
        << history();
    EXPECT_EQ(r.flux.teff_s, 0.0);
    EXPECT_EQ(r.frame_time.seconds, 0.0f);
    EXPECT_EQ(console_text().find("WARNING"), std::string::npos);

    // The file is lost (it cannot be reopened after a meteor): the night goes on without lines
    // and the shut-down says so.
    std::rename(dir.file("20200812.mag").c_str(), dir.file("kept.mag").c_str());
    ASSERT_EQ(::mkdir(dir.file("20200812.mag").c_str(), 0700), 0);
    stelor::run::reopen_lm_history_after_meteor(r);
    EXPECT_EQ(r.stars.history.file, nullptr);
    frames(22, 1, 2.0f, 1500); // to 22:02:01.96: the step of 22:01 runs without its line
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[5], "flux 22:01 58");
    stelor::run::last_minute_at_shut_down(r);
    EXPECT_NE(console_text().find("ok!\nWARNING: Can't update lm file!\n"), std::string::npos);
    EXPECT_EQ(calls.back(), "flux 22:02 2 last");
}

TEST_F(MinuteStepFixture, TheRunningMinuteAtShutDownAddsCollectionAreaOnlyWithAnEstimate) {
    // 30 s of the running minute handed to the flux: without an estimate (LM 0) it adds nothing
    // to the night's area, like every other minute; with LM 5.5 it adds
    // Teff'/60 * A / 3^(6.5 - LM') = 0.5 / 60 * 1000 / 3 km^2 h.
    r.flux.model_updated = true;
    for (double lm : {0.0, 5.5}) {
        r.flux.cumulative_eca = 10.0;
        r.flux.teff_s = 30.0;
        stelor::run::flux_last_minute(r, 22, 1, lm);
        EXPECT_NEAR(r.flux.cumulative_eca, lm > 0.0 ? 10.0 + 0.5 / 60.0 * 1000.0 / 3.0 : 10.0, 1e-9)
            << lm;
        EXPECT_EQ(r.flux.teff_s, 0.0) << lm;
    }
}

TEST_F(MinuteStepFixture, TheNewReferenceFileIsDatedByTheSkyMapAlsoAfterMidnight) {
    // Recognition starts at 23:59:50 on 12 August with the sky map of that instant; the first
    // pass comes after midnight, on the 13th: the header carries the map's date.
    std::FILE* made = std::tmpfile();
    ASSERT_NE(made, nullptr);
    r.new_reference_file = made;
    r.mapping.mode = astro::OperationMode::unguided; // a fixed camera's file has its instant
    r.state.frame_counter = 0;
    set_time(23, 59, 50.0f);
    stelor::run::start_star_monitor(r);
    frames(23, 59, 50.0f, 1800); // to 00:01:01.96: the step of 00:00
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(r.frame_instant.day, 13);
    r.new_reference_file = nullptr;
    std::rewind(made);
    std::string header;
    for (int c; (c = std::fgetc(made)) != EOF;) header += static_cast<char>(c);
    std::fclose(made);
    EXPECT_NE(header.find("\nReferenceDate 2020 8 12\n"), std::string::npos) << header;
}

} // namespace
