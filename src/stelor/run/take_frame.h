// Grabbing: one grab always running while the previous frame is processed, two grab buffers used
// alternately, the finished frame copied into the next slot of the frame ring.
#pragma once

#include "common/platform/video_source.h"

namespace stelor::run {

struct Run;

// Starts the first grab into grab buffer 0.
void start_grabbing(Run& r);

// Waits for the running grab, starts the next one into the other grab buffer and copies the
// finished frame into the next ring slot, which becomes the newest, less the dark field. A recorded
// file's frame sets the media clock to its presentation time; the end of a file sets the run's
// end-of-input flag. The frame is also kept in the run (`grabbed`) for the video signal test.
const platform::VideoFrame& take_frame(Run& r);

} // namespace stelor::run
