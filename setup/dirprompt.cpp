/*
 * Finds the base directory of an existing installation in the start script and asks the user for
 * an installation directory, leaving the answer in the installer state's Name. ChooseDirectory
 * clears Name and, when asked to, lets OfferExisting fill it from the start-script line that names
 * "/VPrintD"; otherwise it starts from the given default. OfferExisting and the prompt loop share
 * Name through Installer(), so a declined existing directory stays the proposed answer.
 */
#include "setup/dirprompt.hpp"

#include <cstdio>
#include <cstring>

#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/seams.hpp"
#include "common/textfile.hpp"
#include "menu/menuscreen.hpp"
#include "setup/installstate.hpp"
#include "setup/platform.hpp"
#include "setup/setuptexts.hpp"

namespace vprint {

namespace {

// 1 when the user keeps the directory of the existing installation.
int OfferExisting() {
  // A null result means no such line was found, so there is nothing to offer and Name stays empty.
  const char* line = FileSearch(SysPath(kStartScript).c_str(), "/VPrintD", kLevelQuiet);
  if (!line) return 0;
  Installer().Name = InstallBaseFromLine(line);
  if (Installer().Name.empty()) return 0;
  std::printf(kMsgExistingDir, Installer().Name.c_str());
  if (PromptYN(kAskUseDir, Installer().Name.c_str())) return 1;
  // Declining once prints a warning and asks the same question again; the second answer is final,
  // and Name keeps the existing directory either way.
  std::printf(kMsgAnotherDirWarning, Installer().Name.c_str());
  return PromptYN(kAskUseDir, Installer().Name.c_str());
}

// A typed directory is taken when it is a full path that fits Name.
bool IsAcceptedDirectory(const char* typed) {
  // For example "/opt/print" is taken and "opt/print" is not; the length must stay below
  // kNameSize.
  return typed[0] == '/' && std::strlen(typed) < static_cast<size_t>(kNameSize);
}

}  // namespace

std::string InstallBaseFromLine(std::string_view line) {
  size_t start = line.find('/');
  if (start == std::string_view::npos) return "";
  size_t end = line.find("/Vantra", start);
  // For example "exec /usr/local/Vantra/bin/VPrintD" gives start at "/usr" and end at "/Vantra",
  // so the result is "/usr/local".
  if (end == std::string_view::npos || end - start >= static_cast<size_t>(kNameSize)) return "";
  return std::string(line.substr(start, end - start));
}

int ChooseDirectory(const std::vector<const char*>& infoLines, const std::string& defaultDir,
                    bool lookForExisting) {
  Installer().Name.clear();
  if (lookForExisting && OfferExisting()) return 1;
  // Only an empty Name gets the default, so a directory found but declined in OfferExisting is the
  // first one proposed.
  if (Installer().Name.empty()) Installer().Name = defaultDir;
  std::fputs("\n", stdout);
  for (const char* info : infoLines) std::printf("%s\n", info);
  for (;;) {
    std::printf(kMsgEnterDir, Installer().Name.c_str());
    std::fflush(stdout);
    ReadAnswerLine();
    // An empty answer ends the loop with a yes/no about the current Name; declining it returns 0.
    if (LineBuf[0] == '\0') return PromptYN(kAskUseDir, Installer().Name.c_str());
    if (IsAcceptedDirectory(LineBuf)) {
      Installer().Name = LineBuf;
      // The prompt comes back with the new path as its proposal, so even an accepted path needs an
      // empty line to be confirmed.
      continue;
    }
    std::fputs(kMsgFullPathNeeded, stdout);
    WaitForEnter();
  }
}

}  // namespace vprint
