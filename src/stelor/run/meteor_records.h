// The evaluation of finished tracks and the records of the accepted meteors: the "Meteor #" and
// shower lines, the message-area lines, the hand-over of the image saving, and the saving of a
// meteor's images when its frames are in the ring.
#pragma once

#include "common/image/image_file_names.h"
#include "stelor/detect/detection_step.h"
#include "stelor/meteor/satellite_filter.h"

namespace stelor::run {

struct Run;

// The sum image names given to the run's latest saved meteors, held by them even before their
// files are written (a meteor's images follow a few frames after its record).
struct GivenMeteorNames {
    static constexpr int kept = 16;
    char names[kept][image::image_name_size] = {};
    int next = 0; // the slot the next name goes to
};

// The evaluator the detection step hands its finished tracks to: evaluates each due track in
// table order, records the accepted ones (a marked one joins the saving queue behind the meteors
// that wait) and removes the tracks from the table; a track the satellite filter takes for a
// satellite or aircraft is dropped as a rejected one. Returns how many tracks left.
class MeteorEvaluator final : public detect::TrackEvaluator {
  public:
    explicit MeteorEvaluator(Run& r) : r_(r) {}
    int evaluate(detect::TrackTable& tracks, int frame_counter,
                 detect::SaveSchedule& save) override;

  private:
    Run& r_;
    meteor::SatelliteMemory slow_lights_; // the recent slow tracks
};

// Loop step 14: every waiting meteor whose save-until frame has come, in their order: its frames
// are read back from the ring and saved, the E and I pings sent and the night's files flushed and
// reopened; then recognition restarts with the next frame. A meteor that waited beyond its
// save-until frame for the one before it is saved from the same frames, as far as the ring still
// holds them. True when images were saved in this frame.
bool save_due(Run& r);

} // namespace stelor::run
