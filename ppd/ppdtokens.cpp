#include "ppd/ppdtokens.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vprint {

namespace {

// The structural keywords, numbered as their entry types 1 to 12.
constexpr std::string_view kStructuralKeywords[] = {
    "OpenUI",        "CloseUI",          "JCLOpenUI", "JCLCloseUI", "End",          "OrderDependency",
    "UIConstraints", "NonUIConstraints", "OpenGroup", "CloseGroup", "OpenSubGroup", "CloseSubGroup",
};
constexpr std::string_view kDefaultPrefix = "Default";

// One bit per length that a structural keyword has: most keywords are
// plain, and their length alone rules the list out.
constexpr uint64_t StructuralLengths() {
  uint64_t bits = 0;
  for (std::string_view keyword : kStructuralKeywords) bits |= uint64_t{1} << keyword.size();
  return bits;
}
constexpr uint64_t kStructuralLengths = StructuralLengths();

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}
// White space that ends a main keyword (a line feed ends it too, but also
// ends the line).
bool IsInlineSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Byte classes for the scanning loops: bytes that end a main keyword, and
// bytes that the tokenizer treats specially between keywords and values.
struct ByteClasses {
  bool stopsKeywordScan[256] = {};  // and NUL (the buffer's end or a NUL in the file)
  bool special[256] = {};
  bool alnum[256] = {};  // ASCII letters and digits, whatever the locale
  bool stopsTranslationScan[256] = {};
  constexpr ByteClasses() {
    for (unsigned char c : {' ', '\t', '\r', '\v', '\f', '\n', '/', ':'}) stopsKeywordScan[c] = true;
    stopsKeywordScan[0] = true;
    for (unsigned char c : {':', '\\', '\n', '\0'}) stopsTranslationScan[c] = true;
    for (unsigned char c : {' ', '\t', '\r', '\n', '*', '/', ':'}) special[c] = true;
    for (int c = 0; c < 256; ++c)
      alnum[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
};
constexpr ByteClasses kClasses;
bool StopsKeywordScan(char c) {
  return kClasses.stopsKeywordScan[static_cast<unsigned char>(c)];
}
bool IsSpecial(char c) {
  return kClasses.special[static_cast<unsigned char>(c)];
}
bool StopsTranslationScan(char c) {
  return kClasses.stopsTranslationScan[static_cast<unsigned char>(c)];
}
bool IsAlnum(char c) {
  return kClasses.alnum[static_cast<unsigned char>(c)];
}

// One pass over the buffer with a line counter and the current entry slot.
class Tokenizer {
 public:
  Tokenizer(char* data, int64_t size, PpdEntry* entries)
      : data_(data), size_(size), current_(entries), first_(entries) {}

  int32_t Run() {
    while (pos_ < size_) Step();
    return static_cast<int32_t>(current_ - first_);
  }

  int32_t UnclosedValueLine() const { return unclosedValueLine_; }

 private:
  void Step() {
    char c = data_[pos_];
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
        data_[pos_++] = '\0';
        break;
      case '\n':
        EndLine();
        break;
      case '*':
        if (pos_ + 1 < size_ && data_[pos_ + 1] == '%') {
          SkipComment();
        } else if (current_->pKeyword != nullptr) {
          ++pos_;
        } else {
          StartKeyword();
        }
        break;
      case '/':
        StartTranslation();
        break;
      case ':':
        StartValue();
        break;
      default:
        // Ordinary bytes: pass over the whole run at once.
        do {
          ++pos_;
        } while (pos_ < size_ && !IsSpecial(data_[pos_]));
        break;
    }
  }

  void EndLine() {
    data_[pos_++] = '\0';
    ++line_;
    if (current_->pKeyword != nullptr) {
      Complete(*current_, keywordLength_);
      ++current_;
    } else {
      // Text on a line without a keyword leaves nothing behind for the
      // next keyword line.
      *current_ = PpdEntry{};
    }
  }

  // "*%" up to the line feed; a backslash hides the character after it.
  void SkipComment() {
    pos_ += 2;
    while (pos_ < size_) {
      int64_t lineEnd = Find('\n', pos_);
      int64_t backslash = Find('\\', pos_, lineEnd);
      if (backslash == lineEnd) {
        pos_ = lineEnd;
        break;
      }
      pos_ = backslash + 2;  // the escaped character, a line feed too, is passed over
    }
    if (pos_ < size_) {
      data_[pos_++] = '\0';
      ++line_;
    }
  }

  // Position of the first c in [from, to), or to when there is none.
  int64_t Find(char c, int64_t from, int64_t to = -1) const {
    if (to < 0) to = size_;
    if (from >= to) return to;
    const void* hit = std::memchr(data_ + from, c, static_cast<size_t>(to - from));
    return hit != nullptr ? static_cast<const char*>(hit) - data_ : to;
  }

  int32_t CountLineFeeds(int64_t from, int64_t to) const {
    int32_t count = 0;
    for (int64_t at = Find('\n', from, to); at < to; at = Find('\n', at + 1, to)) ++count;
    return count;
  }

  void StartKeyword() {
    current_->LineNo = line_;
    current_->pKeyword = &data_[++pos_];
    // A main keyword runs up to white space, "/" or ":". Each of those is
    // cut to NUL before the entry completes, so the run's length is the
    // keyword's, unless the file holds a NUL byte inside the run.
    bool holdsNul = false;
    int64_t start = pos_;
    for (;;) {
      while (!StopsKeywordScan(data_[pos_])) ++pos_;
      if (data_[pos_] != '\0' || pos_ >= size_) break;
      holdsNul = true;  // a NUL byte of the file, inside the keyword
      ++pos_;
    }
    keywordLength_ = holdsNul ? std::strlen(current_->pKeyword) : static_cast<size_t>(pos_ - start);
    if (pos_ >= size_ || !IsInlineSpace(data_[pos_])) return;
    data_[pos_++] = '\0';
    while (pos_ < size_ && IsBlankOrTab(data_[pos_])) ++pos_;
    if (pos_ < size_ && data_[pos_] == '*') ++pos_;
    current_->pOptionKey = &data_[pos_];
    while (IsAlnum(data_[pos_])) ++pos_;  // data_[size_] is NUL, which ends the run
  }

  // "/" up to the next ":" (left for StartValue); "\" hides the next byte.
  void StartTranslation() {
    data_[pos_++] = '\0';
    current_->pTranslation = &data_[pos_];
    // Translations are short: one pass with a byte table beats separate
    // searches for the colon, a backslash and the line feeds.
    for (;;) {
      while (!StopsTranslationScan(data_[pos_])) ++pos_;
      if (pos_ >= size_ || data_[pos_] == ':') return;
      if (data_[pos_] == '\\') {
        ++pos_;
        if (pos_ >= size_) return;
      }
      if (data_[pos_] == '\n') ++line_;
      ++pos_;  // the line feed, the escaped byte or a NUL byte of the file
    }
  }

  void StartValue() {
    data_[pos_++] = '\0';
    while (pos_ < size_ && IsBlankOrTab(data_[pos_])) ++pos_;
    if (pos_ < size_ && data_[pos_] == '"') {
      ScanQuotedValue();
    } else {
      current_->pValue = &data_[pos_];
      pos_ = Find('\n', pos_);
    }
  }

  // A quoted value may span lines; a quote preceded by a backslash does not
  // end it, and the backslash stays in the value.
  void ScanQuotedValue() {
    current_->pValue = &data_[++pos_];
    int64_t quote = Find('"', pos_);
    while (quote < size_ && data_[quote - 1] == '\\') quote = Find('"', quote + 1);
    line_ += CountLineFeeds(pos_, quote);
    pos_ = quote;
    if (pos_ < size_) {
      data_[pos_++] = '\0';
    } else if (unclosedValueLine_ == 0) {
      unclosedValueLine_ = current_->LineNo;
    }
  }

  static void Complete(PpdEntry& entry, size_t keywordLength) {
    if (entry.pOptionKey != nullptr && entry.pOptionKey[0] == '\0') entry.pOptionKey = nullptr;
    entry.EntryType = ClassifyKeyword(&entry.pKeyword, keywordLength);
  }

  char* data_;
  int64_t size_;
  int64_t pos_ = 0;
  int32_t line_ = 1;
  size_t keywordLength_ = 0;  // length of the current slot's keyword
  int32_t unclosedValueLine_ = 0;  // keyword line of a quoted value the file ends in
  PpdEntry* current_;
  PpdEntry* first_;
};

}  // namespace

PpdEntryType ClassifyKeyword(char** keyword) {
  return ClassifyKeyword(keyword, std::strlen(*keyword));
}

PpdEntryType ClassifyKeyword(char** keyword, size_t length) {
  std::string_view word(*keyword, length);
  if (length < 64 && (kStructuralLengths >> length & 1) != 0) {
    for (size_t i = 0; i < std::size(kStructuralKeywords); ++i) {
      if (word == kStructuralKeywords[i]) return static_cast<PpdEntryType>(i + 1);
    }
  }
  if (word.starts_with('?')) {
    *keyword += 1;
    return PpdEntryType::Query;
  }
  if (word.starts_with(kDefaultPrefix)) {
    *keyword += kDefaultPrefix.size();
    return PpdEntryType::Default;
  }
  return PpdEntryType::Plain;
}

int64_t PpdEntrySlots(const char* data, int64_t size) {
  // Counted in blocks with a byte-sized counter, which the compiler turns
  // into wide compares: PPD lines are short, and one search per line would
  // cost more than looking at every byte.
  constexpr int64_t kBlock = 255;  // the most line feeds a byte counter holds
  int64_t lineFeeds = 0;
  for (int64_t start = 0; start < size; start += kBlock) {
    const int64_t end = std::min(size, start + kBlock);
    uint8_t inBlock = 0;
    for (int64_t i = start; i < end; ++i) inBlock += data[i] == '\n' ? 1 : 0;
    lineFeeds += inBlock;
  }
  return lineFeeds + 1;
}

int32_t TokenizePpd(char* data, int64_t size, PpdEntry* entries, int32_t* unclosedValueLine) {
  Tokenizer tokenizer(data, size, entries);
  const int32_t count = tokenizer.Run();
  if (unclosedValueLine != nullptr) *unclosedValueLine = tokenizer.UnclosedValueLine();
  return count;
}

}  // namespace vprint
