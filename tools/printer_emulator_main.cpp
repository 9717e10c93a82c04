// printer_emulator: a stand-in network printer for tests and the demo.
#include "tools/printer_emulator.hpp"

int main(int argc, char** argv) {
  return vprint::emulator::EmulatorMain(argc, argv);
}
