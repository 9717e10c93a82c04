/*
 * Program entry point that hands the command line to VpqMain and returns its status.
 */
#include "admin/vpq.hpp"

int main(int argc, char** argv) {
  return vprint::VpqMain(argc, argv);
}
