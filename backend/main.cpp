#include "backend/cupsbackend.hpp"

int main(int argc, char** argv) {
  return vprint::RunBackend(argc, argv);
}
