/*
 * Splits the package list's lines into entries and checks the names and values taken from them.
 */
#include "setup/pkglist.hpp"

namespace vprint {

namespace {

// Only blanks separate words, and runs of blanks give no empty words: "  dir  lib " yields "dir"
// and "lib". The views point into line.
std::vector<std::string_view> BlankSeparatedWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = line.find_first_not_of(' ');
  while (start != std::string_view::npos) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(' ', end);
  }
  return words;
}

}  // namespace

bool ParsePackageLine(std::string_view line, PackageEntry* entry) {
  *entry = PackageEntry();
  std::vector<std::string_view> words = BlankSeparatedWords(line);
  size_t at = 0;
  if (at < words.size() && words[at] == "dir") {
    entry->IsDir = true;
    ++at;
  }
  if (at >= words.size()) return false;
  entry->FileName = words[at++];
  for (; at + 1 < words.size(); at += 2) entry->Pairs.emplace_back(words[at], words[at + 1]);
  return true;
}

bool IsPackageName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  // With "<=", the last component is also checked, even an empty one after a trailing slash.
  // "a/.." and "a/../b" are rejected, while "..x" and "." pass.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsCommandValue(std::string_view value) {
  return !value.empty() && value.front() != '-';
}

}  // namespace vprint
