/*
 * Hands the arguments to SetupMain and returns its status as the exit status.
 */
#include "setup/installer.hpp"

int main(int argc, char** argv) {
  return vprint::SetupMain(argc, argv);
}
