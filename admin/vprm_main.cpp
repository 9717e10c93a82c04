/*
 * Program entry: runs VprmMain and returns its status as the exit status.
 */
#include "admin/vprm.hpp"

int main(int argc, char** argv) {
  return vprint::VprmMain(argc, argv);
}
