/*
 * Maps a connection word to its kind by exact comparison against kConnectionKinds, and joins those
 * words into a comma list ending in "or" for messages.
 */
#include "spool/listwords.hpp"

namespace vprint {

ConnKind LookUpConnType(const char* word) {
  if (!word) return ConnKind::kUnknown;
  for (const ConnectionKind& entry : kConnectionKinds)
    if (entry.word == word) return entry.kind;
  return ConnKind::kUnknown;
}

std::string ConnectionWordsText() {
  std::string text;
  constexpr size_t count = std::size(kConnectionKinds);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += kConnectionKinds[i].word;
  }
  return text;
}

}  // namespace vprint
