// The printer list read as the set of IPP printers, and the changes that
// keep the printers in step with it.
#include "ipp/queues.hpp"

#include <gtest/gtest.h>

#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

TEST(IppQueues, ListEntriesBecomeQueuesOnceEachAndUnusableNamesAreLeftOut) {
  test::TempDir dir;
  test::WriteFile(dir / "M6zzprinters",
                  "lab1 10.0.0.1,spool1 /p/a.ppd LOCAL_NET Default\n"
                  "short line only\n"
                  "lab1 10.0.0.9 /p/b.ppd NIS\n"
                  "bad/name 10.0.0.2 /p/a.ppd NIS\n"
                  ".hidden 10.0.0.3 /p/a.ppd NIS\n"
                  "desk /dev/lp0 /p/c.ppd DIRECT NoGui\n");
  std::vector<IppQueue> queues;
  std::vector<std::string> skipped;
  ASSERT_TRUE(ReadIppQueues(dir / "M6zzprinters", queues, &skipped));
  ASSERT_EQ(queues.size(), 2u);
  EXPECT_EQ(queues[0].queue, "lab1");
  EXPECT_EQ(queues[0].ppdFile, "/p/a.ppd");
  EXPECT_EQ(queues[0].destination, "10.0.0.1");
  EXPECT_TRUE(queues[0].spoolDir.ends_with("/var/spool/Vantra/vpxx/spool1")) << queues[0].spoolDir;
  EXPECT_EQ(queues[1].queue, "desk");
  EXPECT_EQ(skipped, (std::vector<std::string>{"bad/name", ".hidden"}));
  // A file that cannot be read gives false, and the skipped list argument may be left out.
  EXPECT_FALSE(ReadIppQueues(dir / "missing", queues));
}

TEST(IppQueues, ChangesRemoveWhatWentOrChangedAndAddWhatCameOrChanged) {
  const IppQueue a{"a", "/p/a.ppd", "h1", "NIS", "/s/a"}, b{"b", "/p/b.ppd", "h2", "NIS", "/s/b"};
  IppQueue b2 = b;
  b2.ppdFile = "/p/new.ppd";
  const IppQueue c{"c", "/p/c.ppd", "h3", "NIS", "/s/c"};
  // b2 differs from b only in its PPD, yet b is both removed and added, so a change to any field
  // replaces the whole queue.
  const QueueChanges changes = CompareQueues({a, b}, {b2, c});
  EXPECT_EQ(changes.removed, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(changes.added.size(), 2u);
  EXPECT_EQ(changes.added[0], b2);
  EXPECT_EQ(changes.added[1], c);
  const QueueChanges none = CompareQueues({a, b}, {b, a});
  EXPECT_TRUE(none.removed.empty() && none.added.empty());
}

TEST(IppQueues, NamesAPrinterCanHave) {
  // Dots, hyphens and underscores pass after the first character, but a name may not begin with a
  // dot or hyphen. Spaces, slashes, non-ASCII letters, the empty name and 65 characters are
  // refused.
  for (const char* good : {"lab1", "a", "Lab_2.x-y"}) EXPECT_TRUE(IsIppQueueName(good)) << good;
  for (const char* bad : {"", ".a", "-a", "a b", "a/b", "ä"}) EXPECT_FALSE(IsIppQueueName(bad)) << bad;
  EXPECT_FALSE(IsIppQueueName(std::string(65, 'a')));
}

}  // namespace
}  // namespace vprint
