// The installation list "disks" and the package list "pkg/pkg.list": how
// their lines split into names and pairs, and which names are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/disklist.hpp"
#include "setup/pkglist.hpp"

namespace vprint {
namespace {

using Lines = std::vector<DiskLine>;

struct DiskListCase {
  const char* text;
  bool stopAtWord;
  Lines expected;
};

TEST(DiskListTest, LinesSplitIntoTheNamesOfEachDiskette) {
  const DiskListCase cases[] = {
      {"disks setup pkg_tar.z1\npkg_tar.z2\n", false, {{"disks", "setup", "pkg_tar.z1"}, {"pkg_tar.z2"}}},
      // carriage returns end lines too, empty lines are skipped, tabs separate
      {"a\tb\r\n\r\n\nc  d\r", false, {{"a", "b"}, {"c", "d"}}},
      {"a\nend_of_list\nb\n", false, {{"a"}}},
      {"  end_of_list  \nb\n", false, {}},
      {"a\nb", false, {{"a"}, {"b"}}},  // the end of the text without a line end
      // a word end_of_list inside a line ends that line only where a site is read
      {"a end_of_list b\nc\n", true, {{"a"}, {"c"}}},
      {"a end_of_list b\nc\n", false, {{"a", "end_of_list", "b"}, {"c"}}},
      {"", false, {}},
  };
  for (const DiskListCase& c : cases) {
    EXPECT_EQ(ParseDiskList(c.text, c.stopAtWord), c.expected) << '"' << c.text << '"';
  }
}

TEST(DiskListTest, ArchivePiecesInListOrderUpToTheEndOfTheList) {
  EXPECT_EQ(ParseArchivePieces("disks pkg_tar.z1\npkg_tar.z3\rpkg_tar.z2 other\nend_of_list\npkg_tar.z9\n"),
            (std::vector<std::string>{"pkg_tar.z1", "pkg_tar.z3", "pkg_tar.z2"}));
  // Only blanks, line feeds and carriage returns separate the words here.
  EXPECT_EQ(ParseArchivePieces("pkg_tar.z1\tpkg_tar.z2"),
            (std::vector<std::string>{"pkg_tar.z1\tpkg_tar.z2"}));
  EXPECT_TRUE(ParseArchivePieces("pkg_tar").empty());
}

TEST(DiskListTest, OnlyPlainFileNamesAreCopied) {
  for (const char* name : {"disks", "pkg_tar.z1", "-rf", ".hidden", "a b"})
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  for (const char* name : {"", ".", "..", "../etc/passwd", "/etc/passwd", "sub/file", "pkg_tar./../x"})
    EXPECT_FALSE(IsPlainFileName(name)) << name;
}

struct PackageCase {
  const char* line;
  bool parsed;
  bool isDir;
  const char* name;
  std::vector<std::pair<std::string, std::string>> pairs;
};

TEST(PackageListTest, LinesSplitIntoNameAndKeyValuePairs) {
  const PackageCase cases[] = {
      {"vprvpxxtty bat vprint mode 755", true, false, "vprvpxxtty", {{"bat", "vprint"}, {"mode", "755"}}},
      {"dir ppd mode 775 owner lp group lp",
       true,
       true,
       "ppd",
       {{"mode", "775"}, {"owner", "lp"}, {"group", "lp"}}},
      // a last key without a value is dropped; unknown keys are kept for the caller to skip
      {"README mode 644 colour blue mode", true, false, "README", {{"mode", "644"}, {"colour", "blue"}}},
      {"  spaced   mode   600  ", true, false, "spaced", {{"mode", "600"}}},
      // a tab is part of a word
      {"a\tb mode 644", true, false, "a\tb", {{"mode", "644"}}},
      {"dir", false, false, "", {}},
      {"   ", false, false, "", {}},
  };
  for (const PackageCase& c : cases) {
    PackageEntry entry;
    ASSERT_EQ(ParsePackageLine(c.line, &entry), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(entry.IsDir, c.isDir) << c.line;
    EXPECT_EQ(entry.FileName, c.name) << c.line;
    EXPECT_EQ(entry.Pairs, c.pairs) << c.line;
  }
}

TEST(PackageListTest, NamesMustStayInsideThePackageAndValuesMustNotBeOptions) {
  for (const char* name : {"vprvpxxtty", "ppd/m.ppd", "a..b", ".settings", "-rf"})
    EXPECT_TRUE(IsPackageName(name)) << name;
  for (const char* name : {"", "/etc/passwd", "..", "../x", "ppd/../../x", "ppd/.."})
    EXPECT_FALSE(IsPackageName(name)) << name;
  for (const char* value : {"755", "u+x", "root", "lp:lp"}) EXPECT_TRUE(IsCommandValue(value)) << value;
  for (const char* value : {"", "-R", "--reference=/etc/shadow"})
    EXPECT_FALSE(IsCommandValue(value)) << value;
}

}  // namespace
}  // namespace vprint
