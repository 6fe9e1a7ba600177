// The meteor clips: a short video of each saved meteor beside its images (`SaveMeteorClip`),
// encoded on a worker thread of its own so that the frame loop only copies the frames.
//
// The frame loop hands a meteor's frames over with `submit` (a copy into a free queue slot; a full
// queue skips the clip with a log line) and reports the finished clips with `report_finished`;
// the worker burns each frame's time stamp in, encodes the clip under a temporary name and
// renames it when complete. `stop` lets the worker finish the queued clips, joins it and reports
// them. Only these four calls cross between the threads; the log is written by the caller's
// thread alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "common/core/message_sink.h"
#include "common/image/image_output_settings.h"
#include "common/platform/clip_encoder.h"
#include "stelor/output/saved_frames.h"

namespace stelor::output {

// Clips queued or being encoded at most; a meteor that finds them all taken gets no clip.
inline constexpr int clip_queue_size = 2;

// Room for a clip's path and for the result line of a finished clip.
inline constexpr std::size_t clip_path_size = 1024;
inline constexpr std::size_t clip_result_size = 260;

// A meteor's clip as the frame loop hands it over: the same frames and seconds as its images.
struct MeteorClipInput {
    int number = 0;             // meteor number of the night, from 1
    const char* time_text = ""; // the meteor's first time text "hh:mm:ss" (names by rule 2)
    int frame_count = 0;
    const std::uint8_t* const* frames = nullptr; // scale * width x scale * height bytes each
    const float* frame_seconds = nullptr;        // seconds within the minute of each frame
    int name_suffix = 0;                         // the suffix of its file names (0: none)
};

// Removes the unfinished clips (`*.mp4.part`) an earlier run of the night left in `directory`
// when it was killed, each with a log line. A part written to within the last
// `busy_seconds` may belong to a station sharing the folder and stays. Returns the number removed.
int remove_stale_clip_parts(const char* directory, long busy_seconds, core::MessageSink& log);

class MeteorClips {
  public:
    MeteorClips();
    ~MeteorClips(); // stops the worker (without reports) if `stop` was not called
    MeteorClips(const MeteorClips&) = delete;
    MeteorClips& operator=(const MeteorClips&) = delete;

    // Starts the worker for clips of the given encoding (frame size, rate and quality), with room
    // for `reserved_frames` frames in every queue slot made at once (longer meteors grow a slot
    // when they come). False, reported through `log`, when the thread cannot start.
    bool start(const platform::ClipSettings& clip, int reserved_frames, core::MessageSink& log);

    // Copies the meteor's frames into a free queue slot for the worker, the clip named after the
    // meteor's sum image with ".mp4" (`me001.mp4`) in settings.directory, its time stamps by the
    // settings and `now`. Logs "... Saving clip of meteor #n ... queued" or, with the queue full
    // (or no worker), that the clip is skipped; false then.
    bool submit(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
                const MeteorClipInput& meteor, core::MessageSink& log);

    // Logs the result line of every clip finished since the last call (caller's thread).
    void report_finished(core::MessageSink& log);

    // Lets the worker encode what is queued, joins it and logs the results.
    void stop(core::MessageSink& log);

    // Clips finished without failure since the start (for tests and the bench).
    int clips_written() const;

  private:
    struct Slot;
    void work();
    void finish(Slot& slot);

    platform::ClipSettings clip_;
    std::unique_ptr<Slot[]> slots_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    bool stopping_ = false;
    int written_ = 0;
};

} // namespace stelor::output
