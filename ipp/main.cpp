// vprint-ipp: the suite's queues as IPP Everywhere printers (ipp/ippapp.hpp).
#include "ipp/ippapp.hpp"

int main(int argc, char** argv) {
  return vprint::RunIppApp(argc, argv);
}
