/*
 * Turns saved meteors into video files through a small fixed set of slots shared by the caller's
 * thread and one worker. `submit` fills a free slot and queues it, `work` picks the oldest queued
 * slot and passes it to `finish`, and `report_finished` logs the outcome and frees the slot again.
 * The mutex guards the slot states, the stop flag and the written count; a slot's bulk data is
 * touched without the lock, because its state says which thread owns it. `start` must come before
 * `submit`, which otherwise skips the clip.
 */
#include "stelor/output/meteor_clips.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/core/message_report.h"
#include "common/image/image_file_names.h"
#include "common/image/time_stamp.h"
#include "stelor/output/saved_frames.h"

namespace stelor::output {

namespace {

// Collects the encoder's report on the worker thread; the caller's thread logs it later.
class TextSink final : public core::MessageSink {
  public:
    // Empties the buffer, so a reused slot loses the report of its previous clip; `size` must be
    // at least 1.
    explicit TextSink(char* text, std::size_t size) : text_(text), size_(size) { text_[0] = '\0'; }
    void message(const char* text) override {
        const std::size_t used = std::strlen(text_);
        // Appends behind the text already there. Text that does not fit is cut, and once the
        // buffer is full further messages are dropped; the result stays terminated.
        if (used + 1 < size_) std::snprintf(text_ + used, size_ - used, "%s", text);
    }

  private:
    char* text_;
    std::size_t size_;
};

// Makes a file's bytes durable before its rename publishes it; false when it cannot.
bool sync_to_disk(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // EINVAL and EROFS mean that the file system cannot sync this file, not that data was lost, so
    // they count as success. The result is taken before `close`, which may change errno.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

// True only when something precedes the tail: a file named just ".mp4.part" does not match.
bool ends_with(const char* text, const char* tail) {
    const std::size_t n = std::strlen(text), m = std::strlen(tail);
    return n > m && std::strcmp(text + n - m, tail) == 0;
}

} // namespace

int remove_stale_clip_parts(const char* directory, long busy_seconds, core::MessageSink& log) {
    DIR* folder = ::opendir(directory);
    if (folder == nullptr) return 0;
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (!ends_with(entry->d_name, ".mp4.part")) continue;
        char path[clip_path_size];
        if (!image::join_path(path, sizeof path, directory, entry->d_name)) continue;
        struct stat st {};
        // `lstat` does not follow links, so a symbolic link with a matching name is left alone, as
        // are directories.
        if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // With busy_seconds 600, a part last written 599 seconds ago stays and one of 600 seconds
        // goes. A modification time in the future gives a negative age and stays too.
        if (now - st.st_mtime < busy_seconds) continue;
        core::report(log, "Removing unfinished clip '%s' ... ", entry->d_name);
        if (std::remove(path) == 0) {
            log.message("ok!\n");
            ++removed;
        } else {
            core::report(log, "\nWARNING: Could not remove unfinished clip '%s'!\n", path);
        }
    }
    ::closedir(folder);
    return removed;
}

// A slot goes round in this order: `submit` makes it queued, the worker encoding and then done,
// `report_finished` free. The caller's thread owns free and done slots, the worker queued and
// encoding ones.
enum class SlotState { free, queued, encoding, done };

// One clip with everything the worker needs, so that it does not depend on the frames and time
// text the caller passed in.
struct MeteorClips::Slot {
    SlotState state = SlotState::free;
    long sequence = 0; // order of submission: the worker takes the oldest first
    int number = 0;
    int count = 0;
    int stride = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // count frames of stride x height, grown when needed
    float seconds[max_saved_frames] = {};
    image::ImageOutputSettings settings;
    image::CurrentTime now;
    char time_text[16] = "";
    char path[clip_path_size] = "";
    // The 8 extra bytes take ".part": a path of at most 1023 characters plus 5 plus the terminator
    // makes 1029 of 1032 bytes.
    char temp_path[clip_path_size + 8] = "";
    bool ok = false;
    char report[clip_result_size] = ""; // the encoder's warning, when it failed
};

MeteorClips::MeteorClips() : slots_(std::make_unique<Slot[]>(clip_queue_size)) {}

MeteorClips::~MeteorClips() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // The worker must be joined before the slots and the mutex are destroyed. It still encodes
    // what is queued, so destruction can take as long as those clips do.
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool MeteorClips::start(const platform::ClipSettings& clip, int reserved_frames,
                        core::MessageSink& log) {
    // A second call while the worker runs changes nothing; the first call's settings stay in
    // force.
    if (worker_.joinable()) return true;
    clip_ = clip;
    stopping_ = false;
    try {
        // Filled once here, so that the frame loop's copy finds its pages in memory.
        const std::size_t frame_size = static_cast<std::size_t>(clip.width) * clip.height;
        for (int i = 0; i < clip_queue_size; ++i)
            if (slots_[i].pixels.size() < frame_size * reserved_frames)
                slots_[i].pixels.resize(frame_size * reserved_frames);
        // Started last: the worker reads `clip_` without a lock, which is sound because the value
        // is set before the thread exists.
        worker_ = std::thread([this] { work(); });
    } catch (const std::exception&) { // no memory or no thread
        log.message("\nWARNING: Could not start the clip encoder; no meteor clips!\n");
        return false;
    }
    return true;
}

bool MeteorClips::submit(const image::ImageOutputSettings& settings, const image::CurrentTime& now,
                         const MeteorClipInput& meteor, core::MessageSink& log) {
    // The upper limit protects the slot's fixed `seconds` array and the pointer array in `finish`.
    if (meteor.frame_count < 1 || meteor.frame_count > max_saved_frames ||
        meteor.frames == nullptr || meteor.frame_seconds == nullptr)
        return false;
    Slot* slot = nullptr;
    long newest = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < clip_queue_size; ++i) {
            if (slots_[i].state == SlotState::free && slot == nullptr) slot = &slots_[i];
            // Free slots count too, since they keep their last number; so the new number is above
            // every earlier one even when the queue has run empty.
            if (slots_[i].sequence > newest) newest = slots_[i].sequence;
        }
        // After `stop` the thread is no longer joinable, so a clip is refused rather than queued
        // with nobody to encode it.
        if (!worker_.joinable() || stopping_) slot = nullptr;
    }
    if (slot == nullptr) {
        core::report(log, "%s WARNING: Clip of meteor #%i skipped, the clip encoder is busy!\n",
                     now.time_text, meteor.number);
        return false;
    }
    // A free slot belongs to this thread until it is marked queued.
    char name[image::image_name_size] = "";
    // A failure here needs no cleanup, as the slot is still marked free.
    if (!image::meteor_file_name(name, sizeof name, settings.file_name_rule, meteor.number,
                                 meteor.time_text, "mp4", meteor.name_suffix) ||
        !image::join_path(slot->path, sizeof slot->path, settings.directory, name)) {
        core::report(log, "%s WARNING: Clip of meteor #%i skipped, no file name!\n", now.time_text,
                     meteor.number);
        return false;
    }
    std::snprintf(slot->temp_path, sizeof slot->temp_path, "%s.part", slot->path);
    const int stride = settings.scale * settings.width;
    const int height = settings.scale * settings.height;
    const std::size_t frame_size = static_cast<std::size_t>(stride) * height;
    // The buffer grows but never shrinks. Frames of 768 x 576 take 442368 bytes each, so 100 of
    // them need about 44 MB, and a later clip of 60 frames reuses that room.
    if (slot->pixels.size() < frame_size * meteor.frame_count)
        slot->pixels.resize(frame_size * meteor.frame_count);
    for (int t = 0; t < meteor.frame_count; ++t) {
        std::memcpy(slot->pixels.data() + frame_size * t, meteor.frames[t], frame_size);
        slot->seconds[t] = meteor.frame_seconds[t];
    }
    slot->number = meteor.number;
    slot->count = meteor.frame_count;
    slot->stride = stride;
    slot->height = height;
    slot->settings = settings;
    // The full path is already in the slot, so the worker has no use for the directory.
    slot->settings.directory = "";
    slot->now = now;
    std::snprintf(slot->time_text, sizeof slot->time_text, "%s", now.time_text);
    // Points the copied time at the slot's own text, because the caller's string may change before
    // the clip is stamped.
    slot->now.time_text = slot->time_text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->sequence = newest + 1;
        // Queued is set under the lock and after all other fields, so the worker sees a completely
        // filled slot.
        slot->state = SlotState::queued;
    }
    wake_.notify_one();
    return true;
}

// The lock is held to choose a slot and change its state, not during encoding, so `submit` and
// `report_finished` do not wait for a clip to be encoded.
void MeteorClips::work() {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                for (int i = 0; i < clip_queue_size; ++i) {
                    Slot& s = slots_[i];
                    if (s.state == SlotState::queued &&
                        (slot == nullptr || s.sequence < slot->sequence))
                        slot = &s;
                }
                // Queued work is tested together with the stop flag, so a stop still drains the
                // queue. After each wake-up the slots are scanned again, which also covers
                // spurious wake-ups.
                if (slot != nullptr || stopping_) break;
                wake_.wait(lock);
            }
            if (slot == nullptr) return;
            slot->state = SlotState::encoding;
        }
        finish(*slot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Setting done under the lock hands `ok` and the report text over to the caller's
            // thread.
            slot->state = SlotState::done;
            if (slot->ok) ++written_;
        }
    }
}

// Worker thread: stamps, encodes and renames one clip.
void MeteorClips::finish(Slot& slot) {
    const std::size_t frame_size = static_cast<std::size_t>(slot.stride) * slot.height;
    const std::uint8_t* frames[max_saved_frames] = {};
    for (int t = 0; t < slot.count; ++t) {
        std::uint8_t* frame = slot.pixels.data() + frame_size * t;
        // The stamp goes into the slot's own pixels, so the caller's frames stay unstamped.
        image::burn_time_stamp(core::GreyView{frame, slot.stride, slot.height, slot.stride},
                               slot.settings, slot.settings.scale, slot.now, slot.seconds[t],
                               image::stamp_line_height);
        frames[t] = frame;
    }
    TextSink report(slot.report, sizeof slot.report);
    platform::ClipSettings clip = clip_;
    // The frame size comes from the submitted meteor and replaces the one given to `start`; the
    // remaining encoder settings are kept.
    clip.width = slot.stride;
    clip.height = slot.height;
    slot.ok = platform::encode_clip(slot.temp_path, clip, frames, slot.count, slot.stride, report);
    // Synced before the rename, so that a crash cannot leave the final name on a clip whose data
    // never reached the disk.
    if (slot.ok && !sync_to_disk(slot.temp_path)) {
        core::report(report, "\nWARNING: Could not write clip '%s' to the disk!\n", slot.temp_path);
        slot.ok = false;
    }
    if (slot.ok && std::rename(slot.temp_path, slot.path) != 0) {
        core::report(report, "\nWARNING: Could not rename clip '%s'!\n", slot.temp_path);
        slot.ok = false;
    }
    // Whichever step failed, the part file is removed and the final name is not created by this
    // clip.
    if (!slot.ok) std::remove(slot.temp_path);
}

void MeteorClips::report_finished(core::MessageSink& log) {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int i = 0; i < clip_queue_size; ++i) {
                Slot& s = slots_[i];
                // Oldest first: with clips 7 and 8 both done, 7 is logged first whatever slots
                // they occupy.
                if (s.state == SlotState::done && (slot == nullptr || s.sequence < slot->sequence))
                    slot = &s;
            }
        }
        if (slot == nullptr) return;
        // A done slot is left alone by the worker until it is marked free.
        core::report(log, "%s Saving clip of meteor #%i made of %i frames ... ", slot->time_text,
                     slot->number, slot->count);
        if (slot->ok) {
            log.message("ok!\n");
        } else {
            log.message(slot->report);
            log.message("         Clip discarded.\n");
        }
        // The slot is freed after its texts have been logged; earlier, a new clip could overwrite
        // them. The lock ends with each pass of the loop.
        std::lock_guard<std::mutex> lock(mutex_);
        slot->state = SlotState::free;
    }
}

void MeteorClips::stop(core::MessageSink& log) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Blocks until the queued clips are encoded. With the worker gone no slot is left queued or
    // encoding, so the report that follows covers all of them.
    if (worker_.joinable()) worker_.join();
    report_finished(log);
}

int MeteorClips::clips_written() const {
    // The worker raises the count under the same mutex, so the lock is needed for reading too.
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

} // namespace stelor::output
