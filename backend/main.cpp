/*
 * Runs the lpd filter when argv[1] is exactly its option, else the CUPS backend.
 */
#include <string_view>

#include "backend/cupsbackend.hpp"
#include "backend/lpdfilter.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == vprint::kLpdFilterOption) return vprint::RunLpdFilter(argc, argv);
  return vprint::RunBackend(argc, argv);
}
