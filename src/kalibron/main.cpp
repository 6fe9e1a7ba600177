// kalibron: the astrometric calibration tool of the meteor detection system.
#include "kalibron/session.h"

int main(int argc, char** argv) {
    return kalibron::run_tool(argc, argv);
}
