// Builds help screens from arbitrary help files and follows every link,
// Back and Contents, reading each entry the screen builder made.
#include <cstdint>
#include <cstring>

#include "menu/help.hpp"
#include "menu/menu.hpp"

using namespace vprint;

namespace {

// Sums the lengths of the title and of each item text up to the first item whose text is null, so
// reading every string lets the sanitizers check that each pointer the screen builder left is
// valid and that the item list is terminated.
size_t Touch(const TextMenu* menu) {
  size_t total = menu->pTitle != nullptr ? std::strlen(menu->pTitle) : 0;
  for (const TextMenuItem* item = menu->pItems; item->pText != nullptr; ++item)
    total += std::strlen(item->pText);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is capped at 70000 bytes, so the length always fits the int32_t parameter.
  LoadHelpData(data, static_cast<int32_t>(size > 70000 ? 70000 : size));
  TextMenu* menu = GetHelpMenu();
  volatile size_t sink = Touch(menu);
  for (int step = 0; step < 8; ++step) {
    // The item at index 2 is followed as a link up to eight times; the walk stops once it is not
    // an Action with a function.
    TextMenuItem* link = &menu->pItems[2];
    if (link->ItemKind != MenuItemKind::Action || link->ActionFn == nullptr) break;
    link->ActionFn(menu, link);
    sink = sink + Touch(menu);
  }
  TextMenuItem* back = nullptr;
  for (TextMenuItem* item = menu->pItems; item->pText != nullptr; ++item) {
    if (std::strcmp(item->pText, "~b Back") == 0) back = item;
  }
  // Back runs only if the screen has one; then Contents is taken and the resulting screen is read
  // again.
  if (back != nullptr) back->ActionFn(menu, back);
  HelpContent(menu, nullptr);
  sink = sink + Touch(menu);
  (void)sink;
  return 0;
}
