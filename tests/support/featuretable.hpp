// A plain feature table built straight from the option store: one Choice
// entry per PickOne or Boolean feature, depth-first through the groups in
// file order, each selecting its default option, then the copies entry and
// the end marker. The front end builds its table through the feature menus
// (features.hpp); this plain one serves the job writer's tests and the PPD
// fuzz target, which need a table without menus.
#pragma once

#include <cstdint>

namespace vprint {

// Builds `features` (replacing an earlier table built here), sets FeatureCnt
// and FeatureI, and links each feature's record to its entry. Needs a loaded
// store; with none, the table holds the copies entry only.
void BuildFeatureTable(int32_t copies);
// Releases the table built here (the records' links are reset by the next build).
void ReleaseFeatureTable();

}  // namespace vprint
