// The PPD's strings as bytes and as text: hex substrings ("<1B>", "<E4>")
// decoded into the bytes they stand for, and translation strings converted
// from the file's *LanguageEncoding into the terminal's character set for
// the menus. The job stream keeps the file's own bytes; only the
// job-control code, which is not PostScript, is written decoded.
#pragma once

#include <string>

namespace vprint {

// The text with every "<hex digits>" substring replaced by its bytes
// (blanks and line ends inside are ignored; an odd last digit and an
// unclosed substring are kept as written). Null gives "".
std::string DecodePpdHex(const char* text);

// The iconv name of a *LanguageEncoding value ("ISOLatin1" gives
// "ISO-8859-1"), or "" for an unknown or absent one.
std::string IconvNameOfPpdEncoding(const char* languageEncoding);

// A translation string of the loaded PPD for display: hex decoded, then
// converted from the PPD's *LanguageEncoding (ISOLatin1 when it names none)
// into the character set of the locale's LC_CTYPE. Bytes that cannot be
// converted become "?"; where no conversion exists the decoded bytes are
// given. Null gives "".
std::string PpdDisplayText(const char* text);

// For tests: the character set the display text is converted into, or
// "" for the locale's.
void SetPpdDisplayCharset(const char* charset);

}  // namespace vprint
