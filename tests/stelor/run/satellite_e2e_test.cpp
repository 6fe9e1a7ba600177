// A satellite crossing a simulated PAL sky for 20 s (at 3.2 deg/s it fills the frame ring three
// times over): the night logs one "satellite or aircraft" line and no meteor for it, while a
// meteor that runs along the satellite's line, ahead of it, is recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "stelor/output/temp_dir.h"

namespace {

using testing_support::count_of;
using testing_support::read_file;
using testing_support::TempDir;

int shell(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// The log's lines that contain `what`.
std::vector<std::string> lines_with(const std::string& log, const std::string& what) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos) out.push_back(line);
    return out;
}

TEST(SatelliteNight, TheSatelliteIsDroppedOnceAndTheMeteorOnItsLineRecorded) {
    TempDir dir;
    // The satellite enters at the left edge at 12.8 s and leaves at the right edge at 26 s; the
    // meteor starts 40 pixels ahead of it at 22 s and runs along its line at 22 deg/s.
    dir.write("night.scn",
              "standard = PAL\ngrab_scale = 1\nduration = 30\nstart = 2020-08-12 22:00:00\n"
              "site = 48.1 11.6 520\nsite_code = 1\ncentre_altaz = 60 90\nfov = 30\n"
              "rotation = 0\ndistortion = 0.01\ntracking = fixed\nbackground = 30\n"
              "read_noise = 2.5\nshot_gain = 0.4\nlimiting_magnitude = 6.5\npsf_sigma = 0.8\n"
              "seed = 7\nconfig.WaitForDusk = no\n"
              "satellite start=10 duration=20 from=pixel:-80,40 to=pixel:500,250 mag=2\n"
              "meteor start=22.0 duration=0.33 mag=0.5 from=pixel:305.6,179.6 "
              "to=pixel:371.4,203.4\n");
    const std::string in_dir = "cd '" + dir.path() + "' && ";
    ASSERT_EQ(shell(in_dir + "'" SKYSIM_PROGRAM "' night.scn -o sim --catalog '" STELOR_DATA_DIR
                             "/kalibron.tyc' >skysim.txt 2>&1 && cp '" STELOR_DATA_DIR
                             "/planets.ndx' '" STELOR_DATA_DIR "/planets.dat' '" STELOR_DATA_DIR
                             "/stelor.shw' '" STELOR_DATA_DIR "/kalibron.tyc' ."),
              0)
        << read_file(dir.file("skysim.txt"));
    const int code =
        shell(in_dir + "'" STELOR_PROGRAM "' sim.cfg sim.log </dev/null >console.txt 2>&1");
    const std::string log = read_file(dir.file("sim.log"));
    ASSERT_EQ(code, 0) << read_file(dir.file("console.txt")) << log;

    const std::vector<std::string> dropped = lines_with(log, " satellite or aircraft (");
    ASSERT_EQ(dropped.size(), 1u) << log;
    // "hh:mm:ss satellite or aircraft (X0,Y0>X1,Y1) v°/s dropped", from the left edge.
    int hour = 0, minute = 0, second = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, speed = 0;
    char tail[32] = "";
    ASSERT_EQ(std::sscanf(dropped[0].c_str(),
                          "%d:%d:%d satellite or aircraft (%lf,%lf>%lf,%lf) %lf%31[^\n]", &hour,
                          &minute, &second, &x0, &y0, &x1, &y1, &speed, tail),
              9)
        << dropped[0];
    EXPECT_EQ(std::string(tail), "\xC2\xB0/s dropped");
    EXPECT_LT(x0, 0.05) << dropped[0];
    EXPECT_GT(x1, x0) << dropped[0];
    EXPECT_LT(y1, y0) << dropped[0];
    EXPECT_NEAR(speed, 3.2, 0.5) << dropped[0];

    // The one meteor is the fast one ahead of the satellite: (0.80, 0.37) at 22 s.
    const std::vector<std::string> meteors = lines_with(log, " Meteor #");
    ASSERT_EQ(meteors.size(), 1u) << log;
    double mx = 0, my = 0;
    ASSERT_EQ(std::sscanf(meteors[0].c_str(), "22:00:22 Meteor #1 at (%lf,%lf)", &mx, &my), 2)
        << meteors[0];
    EXPECT_NEAR(mx, 0.80, 0.03) << meteors[0];
    EXPECT_NEAR(my, 0.37, 0.03) << meteors[0];
    EXPECT_EQ(count_of(log, "# observed meteors       : 1"), 1) << log;
}

} // namespace
