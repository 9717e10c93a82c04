// Device URIs and discovery lines of the backend.
#include "backend/deviceuri.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vprint {
namespace {

// The scheme must be exactly lowercase "vprint:", followed by zero, one or two slashes and one
// name made only of letters, digits and "-_.+". Any further slash, "..", blank, query, percent
// escape, control character, other scheme or empty name gives "".
TEST(DeviceUriTest, QueueOfAUri) {
  struct Case {
    const char* uri;
    const char* queue;  // "" when the URI names none
  };
  const Case cases[] = {
      {"vprint:/lab1", "lab1"},
      {"vprint://lab1", "lab1"},
      {"vprint:lab1", "lab1"},
      {"vprint:/Lab-1_a.b+c", "Lab-1_a.b+c"},
      {"vprint:/", ""},
      {"vprint:", ""},
      {"vprint:/a/b", ""},
      {"vprint:/../x", ""},
      {"vprint:/lab 1", ""},
      {"vprint:/lab1?x=1", ""},
      {"vprint:/lab%201", ""},
      {"vprint:/lab\n1", ""},
      {"socket://lab1", ""},
      {"VPRINT:/lab1", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QueueFromDeviceUri(c.uri), c.queue) << c.uri;
  // A queue name of 127 characters is accepted and one of 128 gives "", so the length limit lies
  // between them.
  EXPECT_EQ(QueueFromDeviceUri("vprint:/" + std::string(127, 'q')), std::string(127, 'q'));
  EXPECT_EQ(QueueFromDeviceUri("vprint:/" + std::string(128, 'q')), "");
}

TEST(DeviceUriTest, DiscoveryLineOfAQueue) {
  // The line holds "direct", the URI, a quoted "Vantra <queue>" and a quoted description with the
  // destination in parentheses. In the next case the quote, backslash and line feed of the
  // destination each become "_".
  EXPECT_EQ(DeviceLine("lab1", "10.1.2.3"), "direct vprint:/lab1 \"Vantra lab1\" \"Vantra lab1 (10.1.2.3)\"");
  // The destination cannot end the quoted text early.
  EXPECT_EQ(DeviceLine("front", "/dev/\"lp\\0\n"),
            "direct vprint:/front \"Vantra front\" \"Vantra front (/dev/_lp_0_)\"");
  // A queue that the URI rules reject yields no line at all.
  EXPECT_EQ(DeviceLine("a/b", "x"), "");
  EXPECT_EQ(DeviceLine("", "x"), "");
}

}  // namespace
}  // namespace vprint
