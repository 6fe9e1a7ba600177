/*
 * Maps each host request to one POSIX call; a false result leaves the reason in errno.
 */
#include "stelor/config/config_host.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace stelor::config {

const char* PosixConfigHost::environment(const char* name) {
    return std::getenv(name);
}

bool PosixConfigHost::change_directory(const char* path) {
    return ::chdir(path) == 0;
}

// An existing directory gives false too; the umask narrows 0777.
bool PosixConfigHost::make_directory(const char* path) {
    return ::mkdir(path, 0777) == 0;
}

bool PosixConfigHost::current_directory(char* buffer, std::size_t size) {
    return ::getcwd(buffer, size) != nullptr;
}

} // namespace stelor::config
