// The token scanner and token-list lookup. The scanner walks the caller's
// string with one process-wide cursor and never owns it; GetToken copies each
// token into a 128-byte buffer and cuts anything beyond 127 characters.
#include "common/token.hpp"

#include <cstring>
#include <string>

namespace vprint {

std::vector<std::string_view> SplitWords(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> words;
  size_t pos = text.find_first_not_of(separators);
  while (pos != std::string_view::npos) {
    size_t end = text.find_first_of(separators, pos);
    words.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    pos = text.find_first_not_of(separators, end);
  }
  return words;
}

namespace {

const char* szIn = nullptr;       // running cursor, private to the scanner
const char* szTokenIn = nullptr;  // just after the delimiter that ended the latest token
char chTokenDel = '\0';           // last delimiter the latest call passed over
char GetTokenBuf[kTokenBufSize];  // the token GetToken returns

bool IsDelimiter(char c, const char* delims) {
  return c != '\0' && delims != nullptr && std::strchr(delims, c) != nullptr;
}

char Unescape(char c) {
  switch (c) {
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return c;
  }
}

// Appends to GetTokenBuf; characters beyond 127 are dropped.
void AppendTokenChar(int& length, char c) {
  if (length < kTokenBufSize - 1) GetTokenBuf[length++] = c;
}

// Number of separator characters in list[0..end], the item's position.
int CountSeparators(const char* list, const char* end, char separator) {
  int count = 0;
  for (const char* p = list; p <= end; ++p) count += (*p == separator);
  return count;
}

}  // namespace

void SetTokenBuf(const char* position) {
  szIn = position;
  szTokenIn = position;
}

const char* TokenCursor() {
  return szTokenIn;
}
char TokenDelimiter() {
  return chTokenDel;
}
void SetTokenDelimiter(char delimiter) {
  chTokenDel = delimiter;
}

const char* GetToken(const char* str, const char* delims) {
  chTokenDel = '\0';
  if (str != nullptr) szIn = str;
  if (szIn == nullptr) return nullptr;
  int length = 0;
  bool collected = false;
  while (*szIn != '\0') {
    const char c = *szIn++;
    if (c == '\\') {
      if (*szIn == '\0') break;
      AppendTokenChar(length, Unescape(*szIn++));
      collected = true;
    } else if (IsDelimiter(c, delims)) {
      chTokenDel = c;
      if (collected) break;
    } else {
      AppendTokenChar(length, c);
      collected = true;
    }
  }
  GetTokenBuf[length] = '\0';
  szTokenIn = szIn;
  return collected ? GetTokenBuf : nullptr;
}

char* GetTokenParse(char* str, const char* delims) {
  chTokenDel = '\0';
  if (str != nullptr) szIn = str;
  if (szIn == nullptr) return nullptr;
  // The scanner walks the caller's own writable string here.
  char* cursor = const_cast<char*>(szIn);
  char* start = nullptr;
  while (*cursor != '\0') {
    const char c = *cursor;
    if (c == '\\') {
      if (start == nullptr) start = cursor;
      ++cursor;
      if (*cursor == '\0') break;
      ++cursor;
    } else if (IsDelimiter(c, delims)) {
      *cursor++ = '\0';
      chTokenDel = c;
      if (start != nullptr) break;
    } else {
      if (start == nullptr) start = cursor;
      ++cursor;
    }
  }
  szIn = cursor;
  szTokenIn = cursor;
  return start;
}

const char* GetTokenN(const char* str, const char* delims, int n) {
  const char* token = GetToken(str, delims);
  for (int read = 1; read < n && token != nullptr; ++read) token = GetToken(nullptr, delims);
  return token;
}

int FindToken(const char* name, const char* list) {
  if (name == nullptr || list == nullptr || list[0] == '\0') return 0;
  const char separator = list[0];
  std::string pattern;
  pattern.reserve(std::strlen(name) + 2);
  pattern.push_back(separator);
  pattern.append(name);
  pattern.push_back(separator);
  if (const char* match = std::strstr(list, pattern.c_str())) {
    return CountSeparators(list, match, separator);
  }
  // The list need not end with its separator: try its last item.
  const char* last = std::strrchr(list, separator);
  if (std::strcmp(last + 1, name) == 0) return CountSeparators(list, last, separator);
  return 0;
}

}  // namespace vprint
