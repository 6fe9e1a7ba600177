// The detection program's small rules: command line, night date, start time, exit code and the
// video signal test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/core/calendar_days.h"
#include "stelor/run/command_line.h"
#include "stelor/run/exit_code.h"
#include "stelor/run/night_date.h"
#include "stelor/run/start_time.h"
#include "stelor/run/time_step.h"
#include "stelor/run/video_signal.h"

namespace {

// The port name is matched without regard to case. "LPT" leaves the port number at 0 and sets the
// standard output flag instead, so the number alone does not tell it from a line without a port.
TEST(CommandLine, AcceptsTwoOrThreeArgumentsWithAKnownPort) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        int port;
        bool standard_output;
    } cases[] = {
        {{"stelor", "a.cfg", "a.log"}, true, 0, false},
        {{"stelor", "a.cfg", "a.log", "COM1"}, true, 1, false},
        {{"stelor", "a.cfg", "a.log", "com2"}, true, 2, false},
        {{"stelor", "a.cfg", "a.log", "LPT"}, true, 0, true},
        {{"stelor", "a.cfg", "a.log", "com3"}, false, 0, false},
        {{"stelor", "a.cfg"}, false, 0, false},
        {{"stelor", "a.cfg", "a.log", "com1", "x"}, false, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The parser takes a mutable argv as main gets it, but these pointers lead to string
        // literals, so it must not write through them.
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        stelor::run::CommandLine cl;
        bool ok = stelor::run::parse_command_line(static_cast<int>(argv.size()), argv.data(), cl);
        ASSERT_EQ(ok, c.ok) << c.args.size() << " " << c.args.back();
        // After a refused line the fields are not looked at; their contents are no part of the
        // rule tested here.
        if (!ok) continue;
        EXPECT_STREQ(cl.config_path, "a.cfg");
        EXPECT_STREQ(cl.log_path, "a.log");
        EXPECT_EQ(cl.output_port, c.port);
        EXPECT_EQ(cl.standard_output, c.standard_output);
    }
}

TEST(CommandLine, UsageTextAndBuildDate) {
    char text[1024];
    // The whole text is compared, including the missing newline after the prompt and the build
    // text placed in the brackets of the first line.
    stelor::run::usage_text("2026/03/01 W32", text, sizeof text);
    EXPECT_EQ(std::string(text),
              "Stelor V5.1 (2026/03/01 W32)\n"
              "usage: stelor filename.cfg filename.log [com1 | com2 | lpt]\n"
              "with : filename.cfg ... Stelor configuration file\n"
              "       filename.log ... Stelor logfile\n"
              "       com1         ... send Stelor output to serial port 1 [optional]\n"
              "       com2         ... send Stelor output to serial port 2 [optional]\n"
              "       lpt          ... send Stelor output to parallel port [optional]\n"
              "Press any key ... ");
}

// With the correction on, a start before noon belongs to the previous day's night: hour 11 on 1
// May gives 30 April, while hour 12 keeps its date. The table also steps back over month, year and
// leap day borders.
TEST(NightDate, GoesBackOneDayAfterMidnightWithTheCorrection) {
    struct Case {
        core::CivilDate start;
        int hour;
        bool correction;
        core::CivilDate expected;
    } cases[] = {
        {{1, 3, 2012}, 2, true, {29, 2, 2012}}, // leap year
        {{1, 3, 2013}, 2, true, {28, 2, 2013}},
        {{1, 3, 2000}, 2, true, {29, 2, 2000}}, // divisible by 4
        {{1, 1, 2027}, 0, true, {31, 12, 2026}},
        {{1, 5, 2026}, 11, true, {30, 4, 2026}},
        {{18, 12, 2026}, 3, true, {17, 12, 2026}},
        {{18, 12, 2026}, 12, true, {18, 12, 2026}}, // evening: no change
        {{18, 12, 2026}, 3, false, {18, 12, 2026}}, // correction off
    };
    for (const Case& c : cases) {
        core::CivilDate d = stelor::run::night_date(c.start, c.hour, c.correction);
        EXPECT_EQ(d.day, c.expected.day) << c.start.day << "." << c.start.month;
        EXPECT_EQ(d.month, c.expected.month);
        EXPECT_EQ(d.year, c.expected.year);
    }
}

TEST(NightDate, EveryDayFrom1999To2001GoesBackLikeTheCalendar) {
    // Each pair holds two neighbouring days, and stepping back from the later one must give the
    // earlier. The range has the leap year 2000 between two ordinary years, so both lengths of
    // February are crossed.
    calendar_test::for_each_day(1999, 2001, [](core::CivilDate day, core::CivilDate next) {
        ASSERT_TRUE(calendar_test::same(stelor::run::previous_day(next), day))
            << next.day << "." << next.month << "." << next.year;
    });
}

TEST(StartTime, PassedLessThanHalfAnHourAgoStartsAtOnce) {
    // Start time 20:00.
    double twenty_minutes_late = stelor::run::hours_until(20, 0, 20, 20, 0.0);
    // The wait is counted forward to the next 20:00 and lies below 24 hours: at 20:20 the
    // difference of minus 20 minutes becomes 23 h 40 min. A start just missed therefore shows as a
    // wait of more than 23.5 hours.
    EXPECT_NEAR(twenty_minutes_late, 24.0 - 1.0 / 3.0, 1e-9);
    EXPECT_TRUE(stelor::run::starts_at_once(twenty_minutes_late));
    double forty_minutes_late = stelor::run::hours_until(20, 0, 20, 40, 0.0);
    EXPECT_FALSE(stelor::run::starts_at_once(forty_minutes_late)); // waits almost a day
    EXPECT_NEAR(forty_minutes_late, 24.0 - 2.0 / 3.0, 1e-9);
    // 1:30 minus 23:00 is minus 21.5 hours, and adding a day gives 2.5.
    EXPECT_NEAR(stelor::run::hours_until(1, 30, 23, 0, 0.0), 2.5, 1e-9); // across midnight
    // A start still an hour ahead gives a wait of 1.0, far from a full day, so the program has to
    // wait.
    EXPECT_FALSE(stelor::run::starts_at_once(stelor::run::hours_until(20, 0, 19, 0, 0.0)));

    char text[16];
    // The wait is 9000 s plus 61.5 s, which is 2 h 31 min 1.5 s; the half second is cut off, not
    // rounded up.
    stelor::run::countdown_text(2.5 + 61.5 / 3600.0, text, sizeof text);
    EXPECT_STREQ(text, "02:31:01");
    // A wait that has already run out shows zeros instead of a negative time.
    stelor::run::countdown_text(-0.1, text, sizeof text);
    EXPECT_STREQ(text, "00:00:00");
}

// The difference is wrapped by whole days into the range from -12 up to but not including 12
// hours. 23:30 against 0:30 is 23 hours and becomes -1; 12:00 against 0:00 is exactly 12 and
// becomes -12.
TEST(StartTime, TheFrameTimesOffsetFromThePcClockLiesWithinHalfADay) {
    struct Case {
        int f_hour, f_minute;
        double f_seconds;
        int p_hour, p_minute;
        double p_seconds;
        double hours;
    } cases[] = {
        {20, 0, 0.0, 21, 0, 0.0, -1.0},           // a PC on CET, TimeZoneCorrection -1
        {23, 30, 0.0, 0, 30, 0.0, -1.0},          // ... across midnight
        {0, 30, 0.0, 23, 30, 0.0, 1.0},           // the other way
        {21, 0, 10.0, 21, 0, 0.0, 10.0 / 3600.0}, // a drift of ten seconds
        {12, 0, 0.0, 0, 0, 0.0, -12.0},           // half a day: the lower end
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(stelor::run::frame_minus_pc_hours(c.f_hour, c.f_minute, c.f_seconds, c.p_hour,
                                                      c.p_minute, c.p_seconds),
                    c.hours, 1e-9)
            << c.f_hour << ":" << c.f_minute << " " << c.p_hour << ":" << c.p_minute;
    }
}

// A restart comes first: it gives 100, or 99 together with rename, whatever the end time says.
// Without a restart, rename has no effect in the last row, and 1 is returned only where the end
// time was reached and the quit value is 2.
TEST(ExitCode, FollowsRestartRenameAndQuitBehaviour) {
    struct Case {
        bool restart, rename, end_time;
        int quit;
        int code;
    } cases[] = {
        {true, false, true, 2, 100}, {true, true, false, 0, 99}, {false, false, true, 2, 1},
        {false, false, false, 2, 0}, // ESC then y: QuitBehaviour is set to 1 anyway
        {false, false, true, 0, 0},  {false, true, true, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stelor::run::exit_code(c.restart, c.rename, c.end_time,
                                         static_cast<stelor::config::Quit>(c.quit)),
                  c.code);
    }
}

// Both conditions are needed for the picture change test: the input is a capture device and it has
// an analogue standard. A file with an analogue standard still goes by the state of its source.
TEST(VideoSignal, OnlyAnAnalogueGrabberKeepsTheFrameChangeTest) {
    using platform::VideoInputKind;
    using stelor::run::SignalTest;
    const struct {
        VideoInputKind kind;
        bool analogue_standard;
        SignalTest test;
    } cases[] = {
        {VideoInputKind::file, false, SignalTest::source_state},
        {VideoInputKind::file, true, SignalTest::source_state},
        {VideoInputKind::fifo, false, SignalTest::source_state},
        {VideoInputKind::network, false, SignalTest::source_state},
        {VideoInputKind::capture, false, SignalTest::source_state}, // a webcam, an HDMI grabber
        {VideoInputKind::capture, true, SignalTest::picture_change},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stelor::run::signal_test_for(c.kind, c.analogue_standard), c.test)
            << static_cast<int>(c.kind) << " " << c.analogue_standard;
    }
}

// Sets just the three flags the signal test is checked with; the rest of the frame keeps its
// defaults.
platform::VideoFrame frame_of(bool repeated, bool identical, bool changed) {
    platform::VideoFrame f;
    f.repeated = repeated;
    f.identical = identical;
    f.changed = changed;
    return f;
}

TEST(VideoSignal, ADigitalSourceHasNoneWhenItRepeatsOrFreezesForAMinute) {
    using stelor::run::SignalTest;
    const platform::VideoFrame live = frame_of(false, false, true);
    // A held frame is newly delivered but shows the same picture, so it is tolerated for a while.
    // A repeated one costs the signal at once.
    const platform::VideoFrame held = frame_of(false, true, false);
    const platform::VideoFrame repeat = frame_of(true, true, false);
    // The limit is 60 s divided by the frame period, rounded up to whole frames: for 1001/30000 s
    // that is 1798.2, hence 1799. The other two rates divide evenly.
    const struct {
        platform::FramePeriod period;
        int frames; // a minute
    } rates[] = {{{1, 25}, 1500}, {{1001, 30000}, 1799}, {{1, 30}, 1800}};
    for (const auto& rate : rates) {
        // The watch carries the count of held frames from call to call, so each rate needs a fresh
        // one and the order of the calls below matters.
        stelor::run::SignalWatch watch =
            stelor::run::signal_watch(SignalTest::source_state, rate.period);
        EXPECT_EQ(watch.frozen_after_frames, rate.frames);
        // A still sky: the frames are live however little they differ (the source compares).
        EXPECT_TRUE(stelor::run::frame_has_signal(watch, live));
        EXPECT_FALSE(stelor::run::frame_has_signal(watch, repeat));
        // One live frame brings the signal back and leaves the count at zero for the loop that
        // follows.
        EXPECT_TRUE(stelor::run::frame_has_signal(watch, live));
        // The same picture held for just under a minute is still a signal, then it is frozen.
        for (int i = 1; i < rate.frames; ++i)
            ASSERT_TRUE(stelor::run::frame_has_signal(watch, held)) << i;
        // The loop passed one held frame fewer than the limit, so this one reaches it: at 25
        // frames per second 1499 still count as signal and the 1500th does not.
        EXPECT_FALSE(stelor::run::frame_has_signal(watch, held));
        EXPECT_FALSE(stelor::run::frame_has_signal(watch, held));
        EXPECT_TRUE(stelor::run::frame_has_signal(watch, live));
        EXPECT_TRUE(stelor::run::frame_has_signal(watch, held)); // the count starts again
    }
}

// Here the changed flag alone decides, frame by frame: a single unchanged picture loses the signal
// without a minute's grace, whatever the other two flags say, and the next changed one restores
// it.
TEST(VideoSignal, AnAnalogueGrabberFollowsTheFrameChangeTest) {
    stelor::run::SignalWatch watch =
        stelor::run::signal_watch(stelor::run::SignalTest::picture_change, {1, 25});
    EXPECT_TRUE(stelor::run::frame_has_signal(watch, frame_of(false, false, true)));
    EXPECT_FALSE(stelor::run::frame_has_signal(watch, frame_of(false, false, false)));
    EXPECT_FALSE(stelor::run::frame_has_signal(watch, frame_of(false, true, false)));
    EXPECT_FALSE(stelor::run::frame_has_signal(watch, frame_of(true, true, false)));
    EXPECT_TRUE(stelor::run::frame_has_signal(watch, frame_of(false, false, true)));
}

} // namespace
