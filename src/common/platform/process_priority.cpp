/*
 * Asks for nice value -10 for the calling process, which the id 0 stands for.
 */
#include "common/platform/process_priority.h"

#include <sys/resource.h>

namespace platform {

bool raise_process_priority() {
    return setpriority(PRIO_PROCESS, 0, -10) == 0;
}

} // namespace platform
