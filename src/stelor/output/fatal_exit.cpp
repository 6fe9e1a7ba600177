#include "stelor/output/fatal_exit.h"

#include "common/platform/key_codes.h"
#include "common/platform/stop_request.h"
#include "stelor/output/log_file.h"

namespace stelor::output {

int fatal_exit(MessageOutput& out, platform::KeyQueue& keys) {
    close_log(out, true, false, LogCopyPlace{});
    out.console_print("Press any key ... ");
    // A stop signal (SIGTERM, a hang-up) ends the wait as a key would.
    while (keys.pop(100) == platform::key_none && !platform::stop_requested()) {
    }
    return fatal_exit_status;
}

} // namespace stelor::output
