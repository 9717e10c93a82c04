// Outside text set into PostScript: document names, titles, user and host
// names come from users and print services and may hold any byte. Written
// through these helpers, no byte of such a text can end the comment or the
// string it sits in and so become PostScript code of the job.
#pragma once

#include <string>

namespace vprint {

// The text as the rest of a comment line: line ends, form feeds and every
// other control byte are written as a backslash and three octal digits, and
// a backslash as two, so the comment ends only where the writer ends it.
std::string PsCommentText(const char* text);

// The text as the contents of a PostScript string: "(", ")" and "\" get a
// backslash, control bytes are written as a backslash and three octal digits.
std::string PsStringText(const char* text);

}  // namespace vprint
