// The exit code the loader acts on.
#pragma once

#include "stelor/config/config_record.h"

namespace stelor::run {

// 100: restart without renaming the log; 99: restart with AutoRenameLogfile; 1: no restart, the
// end time was reached and QuitBehaviour is 2 (shut the computer down); 0: any other regular end.
int exit_code(bool restart, bool auto_rename_logfile, bool end_time_reached, config::Quit quit);

// The exit code of a night whose log could not be written completely (a full disk).
inline constexpr int exit_log_incomplete = 3;

// A regular end (0) becomes exit_log_incomplete when the log could not be written; the codes the
// loader acts on (100, 99, 1) stay, so that the station goes on as planned.
int exit_code_after_write_failure(int code, bool log_failed);

} // namespace stelor::run
