// State formats: the small language by which the current choice of a choice
// entry enables, disables, hides or drives other entries of its menu, for
// example "N1{4,5} H2{6}" (entries 4 and 5 unnumbered while the choice is 1,
// entry 6 hidden while it is 2).
#pragma once

#include <cstdint>

namespace vprint {

struct TextMenu;

// Runs the state format of the choice entry at index (when it has one and
// its state is 0). Clauses: N (unnumber), H (hide), P (run the target's own
// format and action), S (set the target to a value, "S1{5.2}").
void ProcessStateFormat(TextMenu* pMenu, int index);
// 1 when the value list ("1;3", "*") holds the value, else 0.
int TestFormatState(const char* list, int32_t value);

}  // namespace vprint
