#include "daemon/status.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/vprintbase.hpp"
#include "tests/daemon/fake_printer.hpp"
#include "tests/daemon/sandbox.hpp"

namespace vprint {
namespace {

using test::FakePrinter;
using test::ReadFile;
using test::StatusReply;

TEST(GetAddressTest, DottedAddressesNamesAndUnknownNames) {
  sockaddr_in address;
  ASSERT_EQ(GetAddress(&address, "10.1.2.3", AF_INET, 35), 0);
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(address.sin_addr.s_addr, inet_addr("10.1.2.3"));
  EXPECT_EQ(ntohs(address.sin_port), 35);

  ASSERT_EQ(GetAddress(&address, "localhost", AF_INET, 2000), 0);
  EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(address.sin_port), 2000);

  // Whatever a name looks like, one that does not resolve is unknown, and
  // no name gives the broadcast or unspecified address.
  for (const char* unknown : {"no-such-printer-xyzzy", "no.such.printer.invalid", "10.1.2.3.4",
                              "255.255.255.255", "0.0.0.0", "0", ""}) {
    EXPECT_EQ(GetAddress(&address, unknown, AF_INET, 35), kAddressUnknown) << unknown;
    EXPECT_EQ(address.sin_addr.s_addr, 0u) << unknown;
    EXPECT_EQ(address.sin_port, 0u) << unknown;
  }
}

// The status query waits its full time-out (3 s) here: an answer ends the
// wait at once, while a time-out scaled down for speed is shorter than the
// time a loaded machine may take to run the fake printer's thread, and a
// reply that comes too late would read as a silent printer.
class GetStatusTest : public ::testing::Test {
 protected:
  std::string StatusFile() const { return ReadFile(statusPath_); }
  void SetUp() override { SetStatusFile(statusPath_.c_str()); }
  test::SpoolSandbox sandbox_{"1"};
  std::string statusPath_ = sandbox_.root() + "/.status";
};

TEST_F(GetStatusTest, ReturnsTheTextAfterTheHeaderWithCarriageReturnsBlanked) {
  const std::pair<std::string, std::string> cases[] = {
      {StatusReply("status: idle\r\n"), "status: idle \n"},
      {StatusReply("status: busy\rwarming up"), "status: busy warming up"},
      {std::string(20, 'h'), ""},  // a bare header is an empty text, not a failure
      {std::string(12, 'h'), ""},
  };
  for (const auto& [reply, expected] : cases) {
    FakePrinter printer(FakePrinter::Options::Answering(reply));
    char buffer[kStatusReplySize];
    const char* text = GetStatus("127.0.0.1", buffer);
    ASSERT_NE(text, nullptr) << expected;
    EXPECT_EQ(text, buffer + kStatusTextOffset);
    EXPECT_EQ(std::string(text), expected);
  }
  EXPECT_EQ(StatusFile(), "");  // a good exchange writes nothing
}

TEST_F(GetStatusTest, LongRepliesAreCutAndStayTerminated) {
  FakePrinter printer(FakePrinter::Options::Answering(StatusReply("status: idle " + std::string(400, 'x'))));
  char buffer[kStatusReplySize];
  std::memset(buffer, 'z', sizeof buffer);
  const char* text = GetStatus("127.0.0.1", buffer);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), 271u - 20u);
  EXPECT_EQ(buffer[271], '\0');
}

TEST_F(GetStatusTest, NoAnswerIsATimeOut) {
  setenv("VPRINT_TIME_SCALE", "0.01", 1);  // nothing comes: no need to wait the full time-out
  FakePrinter printer(FakePrinter::Options::Silent());
  char buffer[kStatusReplySize];
  EXPECT_EQ(GetStatus("127.0.0.1", buffer), nullptr);
  EXPECT_EQ(StatusFile(), "ERROR: the printer does not answer (no reply to the status query)\n");
  // The printer's thread may count the query only after the time-out.
  EXPECT_TRUE(test::WaitFor([&] { return printer.queries() >= 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(printer.queries(), 1);  // asked once, never repeated inside
}

TEST_F(GetStatusTest, AnUnknownNameFailsWithoutAStatusText) {
  char buffer[kStatusReplySize];
  EXPECT_EQ(GetStatus("no-such-printer-xyzzy", buffer), nullptr);
  EXPECT_EQ(test::ReadFile(statusPath_), "");
}

TEST(IsIdleStatusTest, TakesTheWordAfterTheLabel) {
  const std::pair<const char*, bool> cases[] = {
      {"status: idle", true},
      {"status: idle \n", true},
      {"x status:\t\nidle more", true},
      {"status:idle", true},
      {"status: busy", false},
      {"status: idle.", false},
      {"status: idler", false},
      {"idle", false},
      {"status:", false},
      {"", false},
      {"status: warming; idle", false},
  };
  for (const auto& [text, idle] : cases) EXPECT_EQ(IsIdleStatus(text), idle) << text;
}

TEST(PutStatusTest, ReplacesTheWholeFile) {
  test::TempDir dir;
  std::string path = dir / ".status";
  test::WriteFile(path, "a much longer text left by an earlier job\n");
  SetStatusFile(path.c_str());
  PutStatus("%s", "printing");  // shorter than what the file held
  EXPECT_EQ(ReadFile(path), "printing");
  PutStatus(kMsgStatusPercentSent, "host", "/d/D1.a", 50);
  EXPECT_EQ(ReadFile(path), "printing to host\nsending file /d/D1.a\n50% sent.");
  PutStatus("%s", std::string(5000, 'y').c_str());
  EXPECT_EQ(ReadFile(path), std::string(4095, 'y'));
  PutStatus("done\n%s\n", "");
  EXPECT_EQ(ReadFile(path), "done\n\n");
  WriteStatusText(path.c_str(), "idle", 4);  // another writer, shorter again
  EXPECT_EQ(ReadFile(path), "idle");
}

TEST(PutStatusTest, NeverWritesThroughASymbolicLink) {
  test::TempDir dir;
  std::string victim = dir / "victim", path = dir / ".status";
  test::WriteFile(victim, "keep");
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  SetStatusFile(path.c_str());
  PutStatus("%s", "idle\n");
  EXPECT_EQ(ReadFile(victim), "keep");
}

}  // namespace
}  // namespace vprint
