// The highest meteor number a night's folder holds, from its meteor list and its file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stelor/run/night_meteor_number.h"

namespace {

namespace fs = std::filesystem;

TEST(NightMeteorNumber, TakesTheHighestOfTheListAndTheNames) {
    struct Case {
        std::vector<std::string> files; // names in the folder
        std::string list;               // meteors.csv, none when empty
        int highest;
    } cases[] = {
        {{}, "", 0},
        {{"me007.inf"}, "", 7},
        {{"me003.bmp", "me012_1.bmp", "me002_03.bmp"}, "", 12},
        {{"me1000_A3.bmp"}, "", 1000},
        // Names of other files, and the time-named meteor files of the other rule.
        {{"me.inf", "mexyz.bmp", "me004.bnd", "me005x.inf", "screen09.bmp", "220013.inf"}, "", 0},
        {{"me002.inf"}, "number,begin_utc\n1,2020-08-12T22:00:13.000Z\n9,x\n", 9},
        {{"me011.inf"}, "number,begin_utc\n1,x\n3,x\n", 11},
        {{}, "number,begin_utc\nbad,x\n5x,y\n", 0},
    };
    const fs::path dir = fs::temp_directory_path() / ("stelor-numbers-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string trace;
        for (const std::string& name : c.files) {
            std::ofstream(dir / name) << "x";
            trace += name + " ";
        }
        if (!c.list.empty()) std::ofstream(dir / "meteors.csv") << c.list;
        SCOPED_TRACE(trace + c.list);
        EXPECT_EQ(stelor::run::highest_meteor_number((dir.string() + "/").c_str()), c.highest);
    }
    fs::remove_all(dir);
    EXPECT_EQ(stelor::run::highest_meteor_number((dir.string() + "/").c_str()), 0);
}

} // namespace
