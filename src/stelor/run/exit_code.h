// The exit code the loader acts on.
#pragma once

#include "stelor/config/config_record.h"

namespace stelor::run {

// 100: restart without renaming the log; 99: restart with AutoRenameLogfile; 1: no restart, the
// end time was reached and QuitBehaviour is 2 (shut the computer down); 0: any other regular end.
int exit_code(bool restart, bool auto_rename_logfile, bool end_time_reached, config::Quit quit);

} // namespace stelor::run
