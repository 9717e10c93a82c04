// Compiles the text source of a help file into the byte format the help
// viewer reads (a directory of screen offsets, then one record per screen
// of title, text, line-end and link codes).
//
// Source format, line by line:
//   = NAME Title text       starts a screen; the first screen is the contents
//   -> NAME Label text      a link to screen NAME on a line of its own
//   any other line          body text (a line end follows it)
// Lines starting with "#" are comments. Screens are numbered in order.
#pragma once

#include <string>
#include <string_view>

namespace vprint {

// The compiled help file; "" with *error set when the source names an
// unknown screen, has text before the first screen or uses a byte the
// format reserves for its codes.
std::string CompileHelpSource(std::string_view source, std::string* error);

}  // namespace vprint
