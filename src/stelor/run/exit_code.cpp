/*
 * Ranks the ways a night can end: a restart outweighs the end time, and the quit setting matters
 * only once that time was reached.
 */
#include "stelor/run/exit_code.h"

namespace stelor::run {

int exit_code(bool restart, bool auto_rename_logfile, bool end_time_reached, config::Quit quit) {
    if (restart) return auto_rename_logfile ? 99 : 100;
    if (end_time_reached && quit == config::Quit::and_shut_down) return 1;
    return 0;
}

int exit_code_after_write_failure(int code, bool log_failed) {
    return code == 0 && log_failed ? exit_log_incomplete : code;
}

} // namespace stelor::run
