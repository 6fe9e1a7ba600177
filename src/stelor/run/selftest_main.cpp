// stelor-selftest: runs a configuration on its video (a recorded night) with the self test on and
// a given number of synthetic meteors, and prints the efficiency table on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stelor/config/program_version.h"
#include "stelor/run/run.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to, "usage: stelor-selftest filename.cfg filename.log meteors\n"
                     "       stelor-selftest --help | --version\n"
                     "  runs the configuration on its video with that many synthetic meteors\n"
                     "  (1..100000) and prints the efficiency table\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("stelor-selftest V%s\n", stelor::config::program_version);
        return 0;
    }
    if (argc != 4) {
        usage(stderr);
        return 2;
    }
    char* end = nullptr;
    const long meteors = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || meteors < 1 || meteors > 100000) {
        std::fprintf(stderr, "stelor-selftest: the number of meteors must be 1..100000\n");
        return 2;
    }
    stelor::run::ProgramOptions options;
    options.self_test_meteors = static_cast<int>(meteors);
    char* run_argv[] = {argv[0], argv[1], argv[2], nullptr};
    return stelor::run::run_program(3, run_argv, options);
}
