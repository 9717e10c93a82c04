/*
 * Parses the installation list text into diskette lines and archive piece names, and filters names
 * down to plain file names. All parsing goes through SplitWords, which cuts a view into nonempty
 * words at any run of separators; the words stay views into the given text until they are copied
 * into strings. ReadDiskList reads the list into the shared LineBuf and returns a copy, reporting
 * a fatal error when it cannot be read.
 */
#include "setup/disklist.hpp"

#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/pool.hpp"
#include "common/textfile.hpp"
#include "common/vprintbase.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

// For example "  a  b\t" with separators " \t" gives {"a", "b"}; empty text, or text of separators
// only, gives no words.
std::vector<std::string_view> SplitWords(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> words;
  size_t start = text.find_first_not_of(separators);
  while (start != std::string_view::npos) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(separators, end);
  }
  return words;
}

}  // namespace

std::vector<DiskLine> ParseDiskList(std::string_view text, bool stopAtWord) {
  std::vector<DiskLine> lines;
  // Splitting on both characters skips empty lines and treats "\r\n" as a single break.
  for (std::string_view row : SplitWords(text, "\n\r")) {
    std::vector<std::string_view> words = SplitWords(row, " \t");
    if (words.empty()) continue;
    // The end marker ends the list only as a line's first word; otherwise, without stopAtWord, it
    // is kept as a name.
    if (words.front() == kEndOfList) break;
    DiskLine line;
    for (std::string_view word : words) {
      if (stopAtWord && word == kEndOfList) break;
      line.emplace_back(word);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ParseArchivePieces(std::string_view text) {
  std::vector<std::string> pieces;
  for (std::string_view word : SplitWords(text, " \n\r")) {
    if (word == kEndOfList) break;
    // The size minus one is the prefix length without its terminator; a word shorter than the
    // prefix cannot compare equal.
    if (word.substr(0, sizeof kPiecePrefix - 1) == kPiecePrefix) pieces.emplace_back(word);
  }
  return pieces;
}

bool IsPlainFileName(std::string_view name) {
  // For example "x.tar" passes, while "", "..", and "a/b" fail.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string ReadDiskList(const std::string& directory, const std::string& messageName) {
  if (!GetFileContent(directory.c_str(), kDisksFile)) {
    PoolStr text(SaveStr(kMsgCantOpenFile, messageName.c_str()));
    ErrorMsg(kLevelFatal, 1, "%s\n", text.get());
  }
  // The content is read into LineBuf and returned as its own string copy.
  return LineBuf;
}

DiskLine PlainNames(const DiskLine& line) {
  DiskLine names;
  for (const std::string& name : line) {
    if (IsPlainFileName(name)) {
      names.push_back(name);
    } else {
      ErrorMsg(kLevelWarning, 0, kMsgUnsafeListName, name.c_str());
    }
  }
  return names;
}

}  // namespace vprint
