/*
 * Makes BaseDirectory an absolute path by entering it and asking the host where it is, then
 * returning to the start directory.
 */
#include "stelor/config/base_directory.h"

#include <cstdio>
#include <cstring>

#include "common/core/message_report.h"

namespace stelor::config {

bool end_with_slash(char* directory) {
    const std::size_t n = std::strlen(directory);
    if (n > 0 && directory[n - 1] == '/') return true;
    if (n + 1 >= text_size) return false;
    directory[n] = '/';
    directory[n + 1] = '\0';
    return true;
}

bool enter_base_directory(Config& config, ConfigHost& host, core::MessageSink& sink) {
    char* name = config.BaseDirectory;
    std::size_t n = std::strlen(name);
    // One trailing '/' goes, except for the root directory itself.
    if (n > 1 && name[n - 1] == '/') name[--n] = '\0';

    bool entered = n > 0 && host.change_directory(name);
    // The result of make_directory is not looked at; the second change_directory decides.
    if (!entered && n > 0) {
        host.make_directory(name);
        entered = host.change_directory(name);
    }
    char absolute[4096];
    const bool known = entered && host.current_directory(absolute, sizeof absolute);
    if (entered) host.change_directory(config.start_directory);
    // `known` is tested first because `absolute` is uninitialised until current_directory has run.
    // The length test keeps room for the '/' and the terminator, so end_with_slash below cannot
    // fail.
    if (!known || std::strlen(absolute) + 1 >= text_size) {
        core::report(sink, "ERROR: Cannot create/access the BaseDirectory '%s'!\n", name);
        return false;
    }
    set_text(config.BaseDirectory, absolute);
    end_with_slash(config.BaseDirectory);
    return true;
}

} // namespace stelor::config
