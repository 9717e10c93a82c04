// Building command lines for the shell from a printf-style format.
//
// The format's own text is shell syntax (blanks, redirections, wildcards);
// every value that a conversion inserts is turned into one literal shell
// word, so a file name, title or user name can never add a command, a
// redirection or an expansion. This is the boundary between outside text
// and the shell: nothing a value holds is trusted.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace vprint {

// The value as one literal word for sh: unchanged when it holds only
// characters the shell never treats specially, else single-quoted with each
// ' written as '\''. An empty value stays empty (it inserts nothing, as the
// unquoted text would).
std::string ShellWord(std::string_view value);

// Appends format with its arguments to out, each conversion's result made a
// literal shell word. Supports the flags, width and precision (also "*"),
// the length modifiers hh h l ll q L j z t and the conversions
// d i u o x X c s f F e E g G a A p and %%. Returns false (out then holds a
// partial line that must not be run) for any other conversion, such as %n.
bool AppendShellFormat(std::string& out, const char* format, va_list args);

}  // namespace vprint
