/*
 * Maps the argument text to a serial port number or to standard output; the result is reset first,
 * so null or unknown text leaves both off.
 */
#include "stelor/output/port_argument.h"

#include <strings.h>

namespace stelor::output {

bool parse_port_argument(const char* argument, PortArgument& result) {
    result = PortArgument{};
    if (argument == nullptr) return false;
    if (::strcasecmp(argument, "com1") == 0) {
        result.port = 1;
    } else if (::strcasecmp(argument, "com2") == 0) {
        result.port = 2;
    } else if (::strcasecmp(argument, "lpt") == 0) {
        result.to_standard_output = true;
    } else {
        return false;
    }
    return true;
}

} // namespace stelor::output
