// Creating an installation site: a directory holding the installation
// files, the installer and its help, from which a later run of that setup
// installs without diskettes.
#pragma once

#include <string>

namespace vprint {

struct TextMenu;
struct TextMenuItem;

// The site directory below a base: base + "/X86PagerraVpxxInstall", with
// no second "/" when the base is "/" itself.
std::string SitePath(const std::string& base);

// Menu action: asks for the base directory and fills the site; the menu stays.
int CreateSiteAction(TextMenu* pMenu, TextMenuItem* pItem);

}  // namespace vprint
