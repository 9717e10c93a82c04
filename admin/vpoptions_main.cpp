/*
 * Program entry point that hands the command line to VpoptionsMain and returns its status.
 */
#include "admin/vpoptions.hpp"

int main(int argc, char** argv) {
  return vprint::VpoptionsMain(argc, argv);
}
