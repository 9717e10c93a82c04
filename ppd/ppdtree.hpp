// The one walk over the option tree: the groups, features and plain
// keywords below a group, depth-first in file order. Every reader that
// needs the tree in order (completing detached features, the disabled
// marks, the feature table, the menus' sizing, vpoptions) goes through it.
//
// The structure pass builds the groups as a tree (ppd/ppdstructure.cpp:
// every group is a new record and a member of the one group open where it
// is read), so a walk ends without guarding against cycles. A feature may
// still be listed in more than one group; it is visited once per listing.
#pragma once

#include <cstdint>
#include <vector>

#include "ppd/ppd.hpp"

namespace vprint {

namespace ppdtree {

// A group's members go on the stack last first, so they come off in order.
inline void PushMembers(const PpdGroup* group, std::vector<PpdRecord*>& pending) {
  for (int32_t i = group->MemberCnt; i-- > 0;) pending.push_back(group->pMembers[i]);
}

}  // namespace ppdtree

// Calls visit(PpdRecord*) for each record below root (not root itself, and
// not options): each member in file order, a sub-group's own members right
// after the sub-group. The walk keeps an explicit stack, so no depth of
// nesting can exhaust the call stack. A null root visits nothing.
template <class Visit>
void WalkPpdTree(const PpdGroup* root, Visit visit) {
  std::vector<PpdRecord*> pending;
  if (root != nullptr) ppdtree::PushMembers(root, pending);
  while (!pending.empty()) {
    PpdRecord* record = pending.back();
    pending.pop_back();
    visit(record);
    if (record->Kind == PpdKind::Group) ppdtree::PushMembers(static_cast<const PpdGroup*>(record), pending);
  }
}

}  // namespace vprint
