// stelor: real-time video meteor detection.
#include "stelor/run/run.h"

int main(int argc, char** argv) {
    return stelor::run::run_program(argc, argv);
}
