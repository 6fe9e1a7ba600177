// The meteor clips' worker: a full queue skips a clip and says so, the queued clips are finished
// at the stop, a clip that cannot be written leaves nothing behind, and without a worker nothing
// is queued.
#include "stelor/output/meteor_clips.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_output_support.h"

namespace {

using image_output_testing::ScratchDirectory;
using image_output_testing::TextSink;

// One frame is 384 * 288 = 110592 bytes, and the 30 frames together are 3317760 bytes.
constexpr int width = 384, height = 288, frame_count = 30;

// Noise frames, slow to encode, so that the worker is still busy while more meteors come.
struct NoiseFrames {
    std::vector<std::uint8_t> pixels;
    // Pointers into pixels. A copy of this struct would still point into the original's memory, so
    // the tests pass the arrays on from one object that outlives the worker's run.
    const std::uint8_t* frames[frame_count] = {};
    float seconds[frame_count] = {};
    NoiseFrames() : pixels(static_cast<std::size_t>(width) * height * frame_count) {
        // A fixed start value gives the same noise in each run. The unsigned arithmetic wraps at
        // 32 bits by definition.
        std::uint32_t state = 12345u;
        for (auto& p : pixels) {
            state = state * 1664525u + 1013904223u;
            // Takes the top byte, as the low bits of such a generator repeat after a short period.
            p = static_cast<std::uint8_t>(state >> 24);
        }
        for (int t = 0; t < frame_count; ++t) {
            // Frame t starts t whole frames into the block, so frame 2 starts at byte 221184.
            frames[t] = pixels.data() + static_cast<std::size_t>(width) * height * t;
            // Frames 0.04 s apart, from 13.0 to about 14.16 s.
            seconds[t] = 13.0f + 0.04f * t;
        }
    }
};

image::ImageOutputSettings settings_for(const std::string& directory) {
    image::ImageOutputSettings s;
    s.width = width;
    s.height = height;
    s.time_stamp = 2;
    s.file_name_rule = 2;
    s.directory = directory.c_str();
    return s;
}

platform::ClipSettings clip_settings() {
    platform::ClipSettings c;
    c.width = width;
    c.height = height;
    c.quality = 0; // lossless noise: the largest and slowest clip
    return c;
}

// Just the text differs from clip to clip, while seconds stays at 21.0. The file names follow the
// text: "22:00:14" gives 220014.mp4.
image::CurrentTime now_at(const char* text) {
    image::CurrentTime now;
    now.year = 2020, now.month = 8, now.day = 12, now.hour = 22, now.minute = 0;
    now.seconds = 21.0f;
    now.time_text = text;
    return now;
}

TEST(MeteorClips, AFullQueueSkipsTheClipAndTheQueuedOnesAreFinishedAtTheStop) {
    ScratchDirectory dir("clips");
    const std::string directory = dir.slash();
    const image::ImageOutputSettings settings = settings_for(directory);
    NoiseFrames noise;
    TextSink log;
    stelor::output::MeteorClips clips;
    ASSERT_TRUE(clips.start(clip_settings(), frame_count, log));
    const char* times[] = {"22:00:13", "22:00:14", "22:00:15"};
    int queued = 0;
    for (int i = 0; i < 3; ++i) {
        stelor::output::MeteorClipInput meteor{i + 1, times[i], frame_count, noise.frames,
                                               noise.seconds};
        // The three calls must come faster than the worker encodes. The first two clips then still
        // fill the queue when the third arrives, and submit() refuses it at once without waiting
        // for room.
        if (clips.submit(settings, now_at(times[i]), meteor, log)) ++queued;
    }
    EXPECT_EQ(queued, stelor::output::clip_queue_size);
    // Waits for the queued clips, so the count, the files and the log texts are checked after this
    // call and not before.
    clips.stop(log);
    EXPECT_EQ(clips.clips_written(), 2);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"220013.mp4", "220014.mp4"}));
    // Joined into one text, because a line such as "... ok!" may arrive in several pieces. The
    // lines are searched for one by one, so their order among each other is left open.
    const std::string all = log.all();
    EXPECT_NE(all.find("22:00:15 WARNING: Clip of meteor #3 skipped, the clip encoder is busy!\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("22:00:13 Saving clip of meteor #1 made of 30 frames ... ok!\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("22:00:14 Saving clip of meteor #2 made of 30 frames ... ok!\n"),
              std::string::npos)
        << all;
}

TEST(MeteorClips, AClipThatCannotBeWrittenLeavesNothingBehind) {
    ScratchDirectory dir("clips-missing");
    // This folder is not created, so opening the clip's file must fail.
    const std::string directory = dir.slash() + "gone/";
    NoiseFrames noise;
    TextSink log;
    stelor::output::MeteorClips clips;
    ASSERT_TRUE(clips.start(clip_settings(), frame_count, log));
    stelor::output::MeteorClipInput meteor{7, "22:00:13", 3, noise.frames, noise.seconds};
    // Accepted all the same: the queue has room, and the missing folder shows up when the clip is
    // written.
    EXPECT_TRUE(clips.submit(settings_for(directory), now_at("22:00:13"), meteor, log));
    clips.stop(log);
    EXPECT_EQ(clips.clips_written(), 0);
    // Lists the parent folder, so it also shows that "gone" was not created along the way.
    EXPECT_TRUE(dir.names().empty());
    const std::string all = log.all();
    // The warning names the ".part" file: a clip is written under that temporary name first, and
    // the plain name stands for a finished clip.
    EXPECT_NE(all.find("22:00:13 Saving clip of meteor #7 made of 3 frames ... \nWARNING: Could "
                       "not write clip '" +
                       directory + "220013.mp4.part'"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("         Clip discarded.\n"), std::string::npos) << all;
}

TEST(MeteorClips, WithoutAWorkerNothingIsQueued) {
    NoiseFrames noise;
    TextSink log;
    stelor::output::MeteorClips clips;
    stelor::output::MeteorClipInput meteor{1, "22:00:13", 3, noise.frames, noise.seconds};
    // start() was not called, so there is no worker to take the clip. The call is refused with the
    // same warning as for a full queue.
    EXPECT_FALSE(clips.submit(settings_for("/tmp/"), now_at("22:00:13"), meteor, log));
    EXPECT_EQ(log.all(),
              "22:00:13 WARNING: Clip of meteor #1 skipped, the clip encoder is busy!\n");
}

TEST(MeteorClips, UnfinishedClipsOfAnEarlierRunAreRemovedAtTheStart) {
    // A run killed while encoding leaves its clip under the temporary name. A part written to
    // within the last minute may be a clip in progress of a station sharing the folder.
    ScratchDirectory dir("clips-stale");
    for (const char* name : {"me001.mp4.part", "me002.mp4.part", "me001.mp4", "notes.part"})
        std::ofstream(dir.path() / name) << "x";
    const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // Three files are made an hour old, far beyond the limit of 60 seconds, while "me002.mp4.part"
    // keeps its fresh time. Of the old ones, just the name ending in ".mp4.part" may go:
    // "me001.mp4" is finished and "notes.part" is not a clip.
    for (const char* name : {"me001.mp4.part", "me001.mp4", "notes.part"})
        std::filesystem::last_write_time(dir.path() / name, an_hour_ago);
    TextSink log;
    EXPECT_EQ(stelor::output::remove_stale_clip_parts(dir.slash().c_str(), 60, log), 1);
    EXPECT_EQ(log.all(), "Removing unfinished clip 'me001.mp4.part' ... ok!\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"me001.mp4", "me002.mp4.part", "notes.part"}));
    TextSink quiet;
    // A folder that does not exist counts as nothing to remove, and no message is given.
    EXPECT_EQ(stelor::output::remove_stale_clip_parts((dir.slash() + "gone/").c_str(), 60, quiet),
              0);
    EXPECT_EQ(quiet.all(), "");
}

} // namespace
