// The keyed hash table: sizing, the string hash, probing by 31, deleted slots.
#include "ppd/hashtable.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/pool.hpp"

namespace vprint {
namespace {

struct TableHolder {
  explicit TableHolder(int32_t size, HashKeyType type = HashKeyType::String)
      : table(NewHashTable(size, type)) {}
  ~TableHolder() { FreeHashTable(table); }
  HashTable* table;
};

TEST(HashTableTest, SizeAvoidsMultiplesOf31) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {30, 30}, {31, 32}, {62, 63}, {100, 100}};
  for (auto [requested, slots] : cases) {
    TableHolder holder(requested);
    ASSERT_NE(holder.table, nullptr);
    EXPECT_EQ(holder.table->SlotCnt, slots) << requested;
    EXPECT_EQ(holder.table->KeyCnt, 0);
  }
}

TEST(HashTableTest, StringHashTakesBytesAsSigned) {
  TableHolder holder(7);
  EXPECT_EQ(HashOf(holder.table, "A"), 6u);     // 31 * 65 mod 7
  EXPECT_EQ(HashOf(holder.table, "\xff"), 1u);  // 31 * -1 wraps to 2^32 - 31; mod 7
  EXPECT_EQ(HashOf(holder.table, ""), 0u);
  TableHolder integers(7, HashKeyType::Integer);
  EXPECT_EQ(HashOf(integers.table, IntKey(3)), 93u % 7);
}

// The hash reduced after every byte, written out from its definition, against
// the table's own over random keys with bytes of both signs.
TEST(HashTableTest, StringHashMatchesByteByByteDefinition) {
  auto reference = [](const std::string& key, uint32_t slots) {
    uint32_t h = 0;
    for (char c : key)
      h = (31u * (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))))) % slots;
    return h;
  };
  std::srand(7);
  for (int32_t size : {1, 2, 97, 6471, 65536, 1000003}) {
    TableHolder holder(size);
    for (int n = 0; n < 2000; ++n) {
      std::string key(static_cast<size_t>(1 + std::rand() % 40), 'x');
      for (char& c : key) c = static_cast<char>(1 + std::rand() % 255);
      ASSERT_EQ(HashOf(holder.table, key.c_str()),
                reference(key, static_cast<uint32_t>(holder.table->SlotCnt)))
          << size << " " << testing::PrintToString(key);
    }
  }
}

// Keys whose hash is the same slot probe on by 31 slots at a time. In a
// table of 7 slots a step of 31 lands three slots on, where a step of 1
// would land one slot on.
TEST(HashTableTest, CollisionsProbeBy31AndDeletedSlotsArePassedOver) {
  constexpr uint32_t kSlots = 7;
  TableHolder holder(kSlots);
  HashTable* table = holder.table;
  ASSERT_EQ(table->SlotCnt, static_cast<int32_t>(kSlots));
  std::vector<std::string> colliding;
  for (char c = 'A'; colliding.size() < 4; ++c) {
    std::string key(1, c);
    if (HashOf(table, key.c_str()) == HashOf(table, "A")) colliding.push_back(key);
  }
  for (int n = 0; n < 3; ++n)
    ASSERT_NE(PushHashNode(table, colliding[n].c_str(), colliding[n].c_str(), 2), nullptr);
  uint32_t home = HashOf(table, "A");
  for (uint32_t n = 1; n < 3; ++n) {
    const HashNode& node = table->Slots()[(home + n * 31) % kSlots];
    EXPECT_EQ(node.NodeState, HashNodeState::InUse) << n;
    EXPECT_STREQ(node.Key.pString, colliding[n].c_str()) << n;
  }
  EXPECT_EQ(table->Slots()[(home + 1) % kSlots].NodeState, HashNodeState::Unused);

  // Removing the first key leaves a deleted slot that lookups pass over.
  void* data = PopHashNode(table, colliding[0].c_str(), false);
  ASSERT_NE(data, nullptr);
  PutMem(data);
  EXPECT_EQ(table->Slots()[home].NodeState, HashNodeState::Deleted);
  EXPECT_EQ(FindHashNode(table, colliding[0].c_str()), nullptr);
  EXPECT_STREQ(static_cast<char*>(FindHashNode(table, colliding[2].c_str())), colliding[2].c_str());
  // A new key of the same slot takes the deleted slot.
  ASSERT_NE(PushHashNode(table, colliding[3].c_str(), nullptr, 8), nullptr);
  EXPECT_EQ(table->Slots()[home].NodeState, HashNodeState::InUse);
  EXPECT_STREQ(table->Slots()[home].Key.pString, colliding[3].c_str());
  EXPECT_EQ(PopHashNode(table, colliding[2].c_str(), true), nullptr);
  EXPECT_EQ(FindHashNode(table, colliding[2].c_str()), nullptr);
  EXPECT_EQ(PopHashNode(table, "absent", true), nullptr);
}

TEST(HashTableTest, FullTableRefusesNewKeysAndKeysCompareExactly) {
  TableHolder holder(2);
  HashTable* table = holder.table;
  ASSERT_NE(PushHashNode(table, "Key", nullptr, 4), nullptr);
  ASSERT_NE(PushHashNode(table, "key", nullptr, 4), nullptr);
  EXPECT_EQ(PushHashNode(table, "other", nullptr, 4), nullptr);
  EXPECT_EQ(table->KeyCnt, 2);
  EXPECT_NE(FindHashNode(table, "Key"), FindHashNode(table, "key"));
  EXPECT_EQ(FindHashNode(table, "KEY"), nullptr);
}

TEST(HashTableTest, PushResizesKeepingContentsAndSizeZeroReturnsData) {
  TableHolder holder(11);
  HashTable* table = holder.table;
  auto* first = static_cast<char*>(PushHashNode(table, "k", "abc", 4));
  ASSERT_STREQ(first, "abc");
  EXPECT_EQ(PushHashNode(table, "k", nullptr, 0), first);
  auto* grown = static_cast<char*>(PushHashNode(table, "k", nullptr, 4000));
  EXPECT_STREQ(grown, "abc");
  EXPECT_EQ(table->KeyCnt, 1);
  EXPECT_EQ(PushHashNode(table, "none", nullptr, 0), nullptr);  // claimed, but no data yet
}

TEST(HashTableTest, WalkVisitsSlotsInUseInSlotOrder) {
  TableHolder holder(13, HashKeyType::Integer);
  HashTable* table = holder.table;
  for (intptr_t key : {0, 5, 9, 12}) {
    auto* data = static_cast<intptr_t*>(PushHashNode(table, IntKey(key), &key, sizeof key));
    ASSERT_NE(data, nullptr);
  }
  PopHashNode(table, IntKey(9), true);
  std::vector<uint32_t> slots;
  std::vector<intptr_t> keys;
  int32_t cursor = 0;
  while (auto* data = static_cast<intptr_t*>(WalkHashTable(table, &cursor))) {
    keys.push_back(*data);
    slots.push_back(HashOf(table, IntKey(*data)));
  }
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
  EXPECT_EQ(*static_cast<intptr_t*>(FindHashNode(table, IntKey(0))), 0);
  EXPECT_EQ(FindHashNode(table, IntKey(9)), nullptr);
}

}  // namespace
}  // namespace vprint
