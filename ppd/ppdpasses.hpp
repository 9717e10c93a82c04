// The two passes that build the option store from the tokenized entries: the
// structure pass (groups, features, options, order, queries, defaults) and
// the constraint pass (plain keyword values and constraints).
#pragma once

#include <cstdint>

#include "ppd/ppd.hpp"

namespace vprint {

// Builds the tree under root from the entries; kPpdFaulty when an OpenUI or
// JCLOpenUI line lacks its option keyword or value, else kPpdLoaded.
int RunStructurePass(PpdEntry* entries, int32_t count, PpdGroup* root);

// Attaches plain keyword values and stores constraints, in file order.
void RunConstraintPass(PpdEntry* entries, int32_t count);

}  // namespace vprint
