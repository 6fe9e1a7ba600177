// The optional third command-line argument of the detection program: where log output goes
// besides the log file.
#pragma once

namespace stelor::output {

struct PortArgument {
    int port = 0;                    // 0 none, 1 first serial port, 2 second serial port
    bool to_standard_output = false; // "lpt": log output also to standard output
};

// Reads "com1", "com2" or "lpt", compared without regard to case. Returns false for any other
// text (the program then prints its usage).
bool parse_port_argument(const char* argument, PortArgument& result);

} // namespace stelor::output
