#include "kalibron/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<const char*> args;
    bool ok;
    int images;
    bool drift, update;
    const char* reference;
    const char* mask;
};

TEST(CommandLine, FormsAndUsage) {
    const Case cases[] = {
        {{"a.bmp"}, false, 0, false, false, nullptr, nullptr},
        {{"a.bmp", "out.ref"}, true, 1, false, false, "out.ref", nullptr},
        {{"a.bmp", "out.ref", "mask.bmp"}, true, 1, false, false, "out.ref", "mask.bmp"},
        {{"a.bmp", "b.bmp", "out.ref", "mask.bmp"}, false, 0, false, false, nullptr, nullptr},
        {{"-num", "1", "a.bmp", "out.ref"}, false, 0, false, false, nullptr, nullptr},
        {{"-num", "2", "a.bmp", "b.bmp", "out.ref", "mask.bmp"},
         true,
         2,
         false,
         false,
         "out.ref",
         "mask.bmp"},
        {{"-num", "x", "a.bmp", "b.bmp", "out.ref"}, false, 0, false, false, nullptr, nullptr},
        {{"-drift", "a.bmp", "b.bmp", "out.ref"}, true, 2, true, false, "out.ref", nullptr},
        {{"-drift", "-update", "a.bmp", "b.bmp", "out.ref"},
         true,
         2,
         true,
         true,
         "out.ref",
         nullptr},
        {{"-update", "a.bmp", "out.ref"}, true, 1, false, true, "out.ref", nullptr},
        // -update first: -drift is then an image name and the count no longer fits.
        {{"-update", "-drift", "a.bmp", "b.bmp", "out.ref"},
         false,
         0,
         false,
         false,
         nullptr,
         nullptr},
        {{"-num", "3", "-update", "a", "b", "c", "r.ref"}, true, 3, false, true, "r.ref", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"kalibron"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        kalibron::CommandLine line;
        const bool ok =
            kalibron::parse_command_line(static_cast<int>(argv.size()), argv.data(), line);
        std::string name;
        for (const char* a : c.args) name += std::string(a) + " ";
        ASSERT_EQ(ok, c.ok) << name;
        if (!ok) continue;
        EXPECT_EQ(line.image_count, c.images) << name;
        EXPECT_EQ(line.drift, c.drift) << name;
        EXPECT_EQ(line.update, c.update) << name;
        EXPECT_STREQ(line.reference_file, c.reference) << name;
        if (c.mask == nullptr)
            EXPECT_EQ(line.mask_file, nullptr) << name;
        else
            EXPECT_STREQ(line.mask_file, c.mask) << name;
    }
}

TEST(CommandLine, ElevenImagesAreRefused) {
    std::vector<const char*> argv = {"kalibron", "-num", "11"};
    for (int i = 0; i < 11; ++i) argv.push_back("a.bmp");
    argv.push_back("out.ref");
    kalibron::CommandLine line;
    EXPECT_FALSE(kalibron::parse_command_line(static_cast<int>(argv.size()), argv.data(), line));
}

} // namespace
