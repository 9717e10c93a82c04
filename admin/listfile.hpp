// Editing the printer list "M6zzprinters" for vpadmin: the list is read as
// text, changed entry by entry, and written back whole through a temporary
// file and a rename, so a program that reads it at the same moment sees
// either the old or the new list, never a part of one. Lines that are not
// changed keep their bytes and their order.
#pragma once

#include <string>
#include <vector>

namespace vprint {

// One entry of the list as it is stored: its physical lines (a line ending
// in a backslash continues on the next), each with its line end.
struct ListEntryText {
  int FirstLine = 0;  // line number of the first physical line, from 1
  std::string Text;   // the physical lines, as stored
  std::string Queue;  // the first word, "" for a line without words
};

// Splits list text into entries the way the suite's reader joins lines.
std::vector<ListEntryText> SplitListText(const std::string& text);
// The text again, from entries in order.
std::string JoinListText(const std::vector<ListEntryText>& entries);

// Reads the whole file; false when it cannot be read (a missing file is an
// empty text and true when missingIsEmpty).
bool ReadWholeFile(const std::string& path, std::string* text, bool missingIsEmpty);

// Writes text as the new content of path: a temporary file in the same
// directory with the mode (and owner) of the file it replaces, flushed to
// disk, then renamed over it. False, with errno set, when that fails; the
// old file is then unchanged.
bool ReplaceFileAtomically(const std::string& path, const std::string& text, int newMode);

// An exclusive lock for changing the list: held until the object ends.
class ListLock {
 public:
  explicit ListLock(const std::string& listPath);
  ~ListLock();
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vprint
