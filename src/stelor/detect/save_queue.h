// The meteors whose images wait to be saved, one after the other in the order they were
// recorded. Every track that reaches MinimumFrameCount points carries its own saving window
// (tracking.h); an accepted one joins the queue with it, and its images are saved when the frame
// counter reaches its save-until frame and the meteors before it are saved. So a meteor that
// begins while another one is followed or waits for its images is saved as well, after it.
#pragma once

namespace stelor::detect {

// Meteors that can wait at once: every track of a full table twice over.
constexpr int max_pending_saves = 20;

// A recorded meteor whose images are to be saved.
struct PendingSave {
    int number = 0;           // the meteor number
    int save_until_frame = 0; // the frame counter at which its last frame to save is in the ring
    int frames_to_save = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // first and last point, whole pixels
    char time_text[20] = {};            // the first time text
    int name_suffix = 0;                // the suffix of its file names (0: none)
};

struct SaveSchedule {
    PendingSave pending[max_pending_saves]; // the next one first
    int count = 0;
};

// Appends a meteor behind those that wait. False, with nothing queued, when the queue is full.
bool queue_save(SaveSchedule& schedule, const PendingSave& meteor);

// The next meteor to save when its save-until frame has come by frame F, else null.
const PendingSave* next_save_due(const SaveSchedule& schedule, int frame_counter);

// Removes the next meteor (after its images were saved); the others move up.
void drop_next_save(SaveSchedule& schedule);

} // namespace stelor::detect
