#include "stelor/output/fatal_exit.h"

#include "stelor/output/log_file.h"

namespace stelor::output {

int fatal_exit(MessageOutput& out, platform::KeyQueue& keys) {
    close_log(out, true, false, LogCopyPlace{});
    out.console_print("Press any key ... ");
    keys.pop(-1);
    return fatal_exit_status;
}

} // namespace stelor::output
