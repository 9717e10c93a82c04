// mkhelp SOURCE OUTPUT: compiles a help source into a help file at build time.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "setup/helpcompiler.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: mkhelp SOURCE OUTPUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  std::string error;
  std::string compiled = vprint::CompileHelpSource(source.str(), &error);
  if (!in || compiled.empty()) {
    std::fprintf(stderr, "mkhelp: %s: %s\n", argv[1], in ? error.c_str() : "cannot be read");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << compiled;
  return out ? 0 : 1;
}
