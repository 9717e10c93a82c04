// Asking the user for an installation or site directory, and finding the
// directory of an existing installation from its start script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vprint {

// The base directory of an installation from a line of its start script:
// the text from the first "/" up to the first "/Vantra" after it; "" when
// either is missing or the result would be longer than 255 characters.
std::string InstallBaseFromLine(std::string_view line);

// Asks for a directory and leaves it in Name; 1 when the user chose one,
// 0 when the user declined. With lookForExisting the directory of an
// installation named in the start script is offered first.
int ChooseDirectory(const std::vector<const char*>& infoLines, const std::string& defaultDir,
                    bool lookForExisting);

}  // namespace vprint
