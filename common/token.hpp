// The token scanner: walks strings of delimited tokens with one process-wide
// cursor, and looks names up in token lists (a string whose first character
// is its separator, such as ",a,b,c,").
#pragma once

#include <string_view>
#include <vector>

namespace vprint {

inline constexpr int kTokenBufSize = 128;  // 127 characters and a NUL

// Sets both the running and the saved cursor to this position.
void SetTokenBuf(const char* position);
// Next token (copied into the scanner's buffer; longer than 127 characters
// is cut at 127), or null. A null string continues from the cursor.
const char* GetToken(const char* str, const char* delims);
// Next token inside the string itself, terminated in place; null when none.
char* GetTokenParse(char* str, const char* delims);
// The n-th token counted from 1 (n <= 1 means the first), or null.
const char* GetTokenN(const char* str, const char* delims, int n);
// 1-based position of name in the separator list, or 0.
int FindToken(const char* name, const char* list);

// The words of a text, split at any of the separators (runs of them count as
// one). Unlike GetToken it keeps no cursor and translates no backslash, so it
// suits lists that nest inside other scans: directory lists (" . .. a b "),
// process id lists (" 213 1408 "), control-file and printer-list lines.
std::vector<std::string_view> SplitWords(std::string_view text, std::string_view separators = " \t\r\n");

// The saved cursor: just after the delimiter that ended the latest token.
const char* TokenCursor();  // szTokenIn
// The last delimiter the latest call passed over, or NUL.
char TokenDelimiter();  // chTokenDel
void SetTokenDelimiter(char delimiter);

}  // namespace vprint
