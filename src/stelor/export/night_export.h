// Rebuilding a night's exchange files (FTPdetectinfo and meteors.csv) from the meteor data files
// (".inf") in its folder, for nights recorded before the files existed or after a crash. Values
// the data files do not hold come from the night's log in the folder when there is one.
#pragma once

#include <string>

#include "common/core/message_sink.h"

namespace stelor::night_export {

struct ExportSettings {
    std::string folder;  // the night's folder
    std::string station; // StationCode; empty: from an FTPdetectinfo file in the folder
    int width = 0;       // working size and grab scale; 0: from the meteors' sum images
    int height = 0;
    int scale = 0;
    double frames_per_second = 0.0; // 0: from the working size (PAL 25, NTSC 29.97)
};

struct ExportResult {
    std::string ftp_path; // written FTPdetectinfo file (empty when not written)
    std::string csv_path; // written meteors.csv
    int meteors = 0;      // data files read
    int skipped = 0;      // data files that could not be read
    int from_log = 0;     // meteors whose log lines were found
    int kept_rows = 0;    // rows of the meteor list already there, all kept
    int added_rows = 0;   // rows added for meteors the list lacked
    int kept_blocks = 0;  // FTPdetectinfo blocks of the night's files, kept
    int added_blocks = 0; // blocks added for meteors the files lacked
};

// Reads every data file of the folder, in the order of the meteors, and writes both files anew
// (each into a temporary file renamed over the old one, the old one kept beside it as
// "<name>.bak"). No row of the meteor list already there is lost: its rows stay as written and a
// row rebuilt from a data file is added only for a meteor the list lacks. Messages go to the
// sink; false when nothing could be written.
bool export_night(const ExportSettings& settings, core::MessageSink& out, ExportResult& result);

} // namespace stelor::night_export
