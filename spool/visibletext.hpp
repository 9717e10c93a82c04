// Text from spool files and printers shown on users' terminals.
//
// A status file holds whatever a printer answered, and control file words
// and job names are chosen by whichever user queued the job; written as
// they are, their control characters would act on the terminal of whoever
// lists the queue (titles, clearing, colours). The files keep their bytes;
// only what is shown is made visible.
#pragma once

#include <string>
#include <string_view>

namespace vprint {

// The text with every control character shown in caret notation ("^[" for
// escape, "^?" for delete, "^M" for a carriage return), and the C1 control
// bytes 0x80 to 0x9f as "\x9b" (as "\u009b" when UTF-8 encoded); line feeds and tabs stay when keepLines is
// set, and are shown as "^J" and "^I" otherwise. Other bytes stay.
std::string VisibleText(std::string_view text, bool keepLines = false);

}  // namespace vprint
