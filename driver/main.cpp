/*
 * Program entry: passes argc and argv unchanged to RunFrontEnd.
 */
#include "driver/frontend.hpp"

int main(int argc, char** argv) {
  // If RunFrontEnd returns, main ends with exit status 0.
  vprint::RunFrontEnd(argc, argv);
}
