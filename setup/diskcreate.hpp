// Creating a set of installation diskettes from the work area: diskette n
// receives the files that line n of the list names.
#pragma once

namespace vprint {

struct TextMenu;
struct TextMenuItem;

// Menu action: asks for each diskette in turn and fills it; the menu stays.
int CreateDiskettesAction(TextMenu* pMenu, TextMenuItem* pItem);

}  // namespace vprint
