/*
 * Checks how paths are split and built: StripFn yields a path's directory part and StripPath its
 * last component, each cut to its own buffer, while GetToolPath turns argv[0] into the program's
 * directory, prefixing the working directory for relative names. GetEnv and GetHostname return
 * pool chunks, which PoolStr holders release. InDirectory switches the working directory for one
 * scope, so the GetToolPath expectations can be built from a known directory.
 */
#include "common/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/pool.hpp"
#include "tests/support/testsupport.hpp"

namespace vprint {
namespace {

// One path with its expected directory part and last component.
struct SplitCase {
  const char* path;
  const char* directory;  // StripFn
  const char* last;       // StripPath
};

TEST(StripFnAndStripPath, SplitAPath) {
  // A trailing slash is ignored first, so "a/b/" gives directory "a/b" and last component "b",
  // while a path of only slashes keeps its shape.
  const SplitCase cases[] = {
      {"a/b/c", "a/b", "c"}, {"a/b/", "a/b", "b"},
      {"/c", "/", "c"},      {"c", ".", "c"},
      {"/", "/", "/"},       {"", ".", ""},
      {"///", "//", "///"},  {"./prog", ".", "prog"},
      {"a//b", "a/", "b"},   {"/usr//lib//", "/usr//lib/", "lib"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(StripFn(c.path), c.directory) << "'" << c.path << "'";
    EXPECT_STREQ(StripPath(c.path), c.last) << "'" << c.path << "'";
  }
  EXPECT_STREQ(StripFn(nullptr), ".");
  EXPECT_STREQ(StripPath(nullptr), "");
}

TEST(StripFnAndStripPath, LongPathsAreCutToTheirBuffers) {
  const std::string longDir = "/" + std::string(400, 'd');
  const std::string longName = std::string(300, 'n');
  // A long file name does not spoil a short directory part, nor the reverse.
  EXPECT_STREQ(StripFn(("/short/" + longName).c_str()), "/short");
  EXPECT_STREQ(StripPath((longDir + "/file").c_str()), "file");
  // The directory part is cut to kStripFnSize - 1 characters, the last byte holding the
  // terminator; the 401-character directory keeps only its start.
  EXPECT_EQ(std::string(StripFn((longDir + "/file").c_str())), longDir.substr(0, kStripFnSize - 1));
  EXPECT_EQ(std::string(StripPath(("/x/" + longName).c_str())), longName.substr(0, kStripPathSize - 1));
}

// Runs the test body in a directory and goes back afterwards.
class InDirectory {
 public:
  // getcwd with a null buffer allocates the name with malloc, which the destructor frees.
  explicit InDirectory(const std::string& dir) : previous_(getcwd(nullptr, 0)) {
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir;
  }
  ~InDirectory() {
    if (chdir(previous_) != 0) ADD_FAILURE() << "cannot go back to " << previous_;
    std::free(previous_);
  }

 private:
  char* previous_;
};

// Maps a null result to "(null)" so EXPECT_EQ can compare it, and PoolStr gives the chunk back.
std::string ToolPath(const char* argv0) {
  PoolStr path(GetToolPath(argv0));
  return path ? path.get() : "(null)";
}

// Dot and dot-dot pieces stay as written: "../bin/prog" gives the working directory plus
// "/../bin".
TEST(GetToolPath, MakesTheProgramsDirectoryAbsoluteWithoutNormalising) {
  test::TempDir dir;
  InDirectory here(dir.path());
  const std::string cwd = dir.path();
  const struct {
    const char* argv0;
    std::string expected;
  } cases[] = {
      {"/opt/vprint/bin/vprm", "/opt/vprint/bin"},
      {"/vprm", "/"},
      {"prog", cwd},
      {"./prog", cwd},
      {"bin/prog", cwd + "/bin"},
      {"../bin/prog", cwd + "/../bin"},
      {"./bin/prog", cwd + "/./bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolPath(c.argv0), c.expected) << c.argv0;
}

TEST(GetToolPath, KeepsDeepDirectoriesWholeAndRefusesAnOversizedWorkingDirectory) {
  test::TempDir dir;
  InDirectory here(dir.path());
  const std::string piece(100, 'p');
  std::string deep = dir.path();
  for (int i = 0; i < 3; ++i) {  // about 320 characters: fits 512, not StripFn's 256
    deep += "/" + piece;
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  {
    InDirectory inDeep(deep);
    EXPECT_EQ(ToolPath("bin/prog"), deep + "/bin");
  }
  for (int i = 0; i < 3; ++i) {  // now well beyond 512 characters
    deep += "/" + piece;
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  InDirectory inDeeper(deep);
  // A working directory too long for the buffer makes a relative name fail with null.
  EXPECT_EQ(ToolPath("prog"), "(null)");
  EXPECT_EQ(ToolPath("/abs/prog"), "/abs") << "an absolute path needs no working directory";
}

TEST(GetEnv, CopiesTheValueIntoThePool) {
  setenv("VPRINT_TEST_VALUE", "some value", 1);
  PoolStr value(GetEnv("VPRINT_TEST_VALUE"));
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value.get(), "some value");
  // A non-null block shows the value was copied into the pool, not returned from the environment.
  EXPECT_NE(FindBlock(value.get()), nullptr);
  setenv("VPRINT_TEST_VALUE", "", 1);
  PoolStr empty(GetEnv("VPRINT_TEST_VALUE"));
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty.get(), "");
  unsetenv("VPRINT_TEST_VALUE");
  EXPECT_EQ(GetEnv("VPRINT_TEST_VALUE"), nullptr);
  EXPECT_EQ(GetEnv(nullptr), nullptr);
}

TEST(GetHostname, MatchesTheSystemsName) {
  char expected[256] = {};
  // Passing one byte less than the buffer keeps a terminating zero even if the name is cut.
  ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
  PoolStr name(GetHostname());
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name.get(), expected);
  // Equal lengths mean the name holds no carriage return or line feed.
  EXPECT_EQ(std::strcspn(name.get(), "\r\n"), std::strlen(name.get()));
}

}  // namespace
}  // namespace vprint
