// The night's exchange files, written as each meteor is recorded: the FTPdetectinfo file (every
// saved meteor with its points, with `StationCode` only) and the plain meteor list meteors.csv
// (every meteor), both in the night's folder.
#pragma once

#include "stelor/detect/meteor_track.h"
#include "stelor/meteor/ftp_detect_info.h"
#include "stelor/meteor/meteor_log_lines.h"

namespace stelor::run {

struct Run;

struct ExchangeFiles {
    bool named = false; // the paths below are made (at the night's first meteor)
    char ftp_path[1024] = {};
    char csv_path[1024] = {};
    char block[meteor::ftp_block_size] = {}; // one FTPdetectinfo block
};

// Adds an accepted meteor (its track after the evaluation and the values of its log line) to the
// night's exchange files; a failure is logged and the night goes on.
void record_exchange(Run& r, const detect::MeteorTrack& t, const meteor::MeteorLineValues& line);

} // namespace stelor::run
