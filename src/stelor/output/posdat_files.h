// The night's PosDat tables in the base directory: a header table with one record per run and a
// data table with one record per meteor. Existing tables of this layout are appended to; a file
// of the same name that is not such a table is never touched: the night's records go to a table
// beside it, named with "-1" (up to "-9") before ".dbf" ("0812data-1.dbf").
#pragma once

#include <cstddef>

#include "common/core/message_sink.h"
#include "stelor/output/posdat_layout.h"

namespace stelor::output {

// The tables of the run and its identifier; owned by the run.
struct PosDatState {
    bool active = false;        // the tables were initialised
    char header_path[700] = {}; // full paths of the tables used
    char data_path[700] = {};
    char id[4] = {};           // run identifier
    int reference_counter = 0; // entries written in this run
};

// What the initialisation needs.
struct PosDatStart {
    const char* directory = ""; // the base directory, ending in '/'
    core::CivilDate night;      // the observing date of the night
    bool date_correction = false;
    core::CivilDate today; // PC date: the date of last update
    int site_code = 0;
    double tangent_ra_rad = 0.0;
    double tangent_dec_rad = 0.0;
};

// Finds or creates both tables, makes the run identifier (AAA for a header table without
// records, else the one after its last record's) and appends the run's header record. Logs
// "Initializing PosDat files '%s' and '%s'... " and "ok!\n", or an error and returns false.
bool start_posdat(PosDatState& state, const PosDatStart& start, core::MessageSink& log);

// Appends the data record of one meteor (its reference number and the run identifier are filled
// in here) at header length + count * 51, ends the file with 0x1A, then writes the new record
// count and the date of last update; flushed to the disk before it returns. Returns false (the
// table left as it was) when the table cannot be written or is no longer of this layout.
bool write_posdat_meteor(PosDatState& state, PosDatMeteorValues values,
                         const core::CivilDate& today);

// Appends a record to the table at path as above. Returns false when it is not written.
bool append_posdat_record(const char* path, PosDatTable table, const char* record,
                          const core::CivilDate& today);

} // namespace stelor::output
