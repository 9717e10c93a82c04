// vpadmin: the printer administration tool. Everything but this entry point
// is in the admin library.
#include "admin/vpadmin.hpp"

int main(int argc, char** argv) {
  return vprint::VpadminMain(argc, argv);
}
