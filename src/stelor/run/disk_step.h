// The free space of BaseDirectory's disk through the night: checked before the night and every
// few minutes (output/disk_space.h), old nights' folders deleted with DeleteOldNights, and the
// image saving switched off while the space is short.
#pragma once

namespace stelor::run {

struct Run;

// Start-up, once the night's folder exists: the first check of the disk (no time in its lines).
void check_disk_before_night(Run& r);

// Loop step: a check every disk_check_interval_min minutes of the frame time.
void disk_step(Run& r);

// True while meteor images, clips and background images are saved (the disk has room).
bool images_to_disk(const Run& r);

} // namespace stelor::run
