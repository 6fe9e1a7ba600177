// The background image saved every `SaveBackgroundRate` minutes: the mean background of the
// working frame as "%02i%02iback.bmp" (current hour and minute).
#pragma once

#include "common/core/grey_view.h"
#include "common/core/message_sink.h"
#include "common/image/image_output_settings.h"

namespace stelor::output {

// Logs "%s Save background image ... " and writes the working-size `background` (time-stamped in
// `work` when stamps are on) into the directory. Then "ok!\n" in the log and the status line
// "%s Save background image ... ok!"; on failure the status lines "%s Save background image ..."
// and "%s WARNING: Could not save image!" and the log lines "\nWARNING: Could not open file '%s'
// for write!\n" (or "\nWARNING: Could not write image data!\n") and "         Background image
// discarted.\n". `status` may be null. False on failure.
bool save_background_image(const image::ImageOutputSettings& settings,
                           const image::CurrentTime& now, const core::GreyView& background,
                           const core::GreyView& work, core::MessageSink& log,
                           core::MessageSink* status);

} // namespace stelor::output
