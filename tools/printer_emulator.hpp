// A stand-in network printer for tests and the demo. It answers the UDP
// status query and accepts TCP job connections on one IPv4 address, stores
// every job in its own file, and can misbehave the way real printers do
// (busy, silent, refusing, replying, closing mid-job, reading slowly).
// See tools/README.md for the command line, the files and the event log.
#pragma once

#include "tools/emulator_options.hpp"

namespace vprint::emulator {

// Serves until the lifetime has passed or SIGTERM/SIGINT arrives. Returns
// the exit status: 0 after a normal end, 1 when it could not start.
int RunEmulator(const EmulatorOptions& options);

// The whole program: parses argv, takes the ports left unset from the test
// seams, and runs. Exit status 2 for a bad command line.
int EmulatorMain(int argc, char** argv);

}  // namespace vprint::emulator
