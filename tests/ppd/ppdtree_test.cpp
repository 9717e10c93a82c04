// The walk over the option tree: file order, sub-groups entered where they
// stand, a feature listed in two groups met twice, deep nesting.
#include "ppd/ppdtree.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace vprint {
namespace {

// A hand-made tree; records live as long as the builder.
class TreeBuilder {
 public:
  // Each member list is moved into members_, and pMembers points into that stored vector. Its data
  // stays put because deque emplace_back never moves existing elements, and the vector itself is
  // never resized afterwards.
  PpdGroup* Group(const char* name, std::vector<PpdRecord*> members) {
    PpdGroup& group = groups_.emplace_back();
    group.pName = const_cast<char*>(name);
    group.Kind = PpdKind::Group;
    members_.push_back(std::move(members));
    group.pMembers = members_.back().data();
    group.MemberCnt = static_cast<int32_t>(members_.back().size());
    return &group;
  }
  PpdItem* Item(const char* name) {
    PpdItem& item = items_.emplace_back();
    item.pName = const_cast<char*>(name);
    item.Kind = PpdKind::PickOne;
    return &item;
  }

 private:
  // Deques hand out pointers that stay valid as later records are added; a vector would relocate
  // earlier groups and items on growth.
  std::deque<PpdGroup> groups_;
  std::deque<PpdItem> items_;
  std::deque<std::vector<PpdRecord*>> members_;
};

std::vector<std::string> Visited(const PpdGroup* root) {
  std::vector<std::string> names;
  // Names are collected in the order the walk calls back, so each test compares the whole visit
  // order at once.
  WalkPpdTree(root, [&names](PpdRecord* record) { names.emplace_back(record->pName); });
  return names;
}

TEST(PpdTreeTest, VisitsDepthFirstInFileOrder) {
  TreeBuilder tree;
  PpdItem* duplex = tree.Item("Duplex");
  PpdGroup* finishing =
      tree.Group("Finishing",
                 {tree.Item("Staple"), tree.Group("Punch", {tree.Item("Holes")}), duplex, tree.Item("Fold")});
  // Expected order traced: Finishing is visited before its own members, Punch before Holes, duplex
  // once inside Finishing and again in Main, and Empty is visited though it has no members; Main
  // itself never appears.
  PpdGroup* root = tree.Group("Main", {tree.Item("PageSize"), finishing, duplex, tree.Group("Empty", {})});
  EXPECT_EQ(Visited(root), (std::vector<std::string>{"PageSize", "Finishing", "Staple", "Punch", "Holes",
                                                     "Duplex", "Fold", "Duplex", "Empty"}));
  EXPECT_EQ(Visited(finishing).front(), "Staple") << "the group walked from is not visited";
  // A null root gives an empty walk rather than a crash.
  EXPECT_TRUE(Visited(nullptr).empty());
}

TEST(PpdTreeTest, DeepNestingNeedsNoCallStack) {
  TreeBuilder tree;
  PpdGroup* inner = tree.Group("Leafless", {});
  constexpr int kDepth = 200000;
  // Each pass wraps the previous group in a new Nest, leaving kDepth Nest groups above Leafless.
  // Walking from the outermost Nest skips that root and visits the other kDepth - 1 Nests plus
  // Leafless, giving exactly kDepth. A walk that recursed once per level would need 200000 nested
  // frames.
  for (int i = 0; i < kDepth; ++i) inner = tree.Group("Nest", {inner});
  int32_t count = 0;
  WalkPpdTree(inner, [&count](PpdRecord*) { ++count; });
  EXPECT_EQ(count, kDepth);
}

}  // namespace
}  // namespace vprint
