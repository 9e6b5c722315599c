/*
 * Tests the path helpers, which split at either "/" or "\\". The extension starts after the last
 * dot in the whole path, even one in a folder name, so "C:\\A.B\\C" yields "B\\C" and a stem of
 * "C:\\A". The folder part carries no trailing separator and is empty for a bare name or a file at
 * the root. AddTrailSep leaves an empty path alone. DirExists and FileExists tell files from
 * folders and return false for an empty path.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include "tests/support/temp_env.h"

namespace backroom {
namespace {

TEST(PathsTest, SplitsPathsAtEitherSeparator) {
  struct Case {
    const char *path, *name, *folder, *noExt, *ext;
  } cases[] = {
      {"C:\\A\\B.TXT", "B.TXT", "C:\\A", "C:\\A\\B", "TXT"},
      {"/B.TXT", "B.TXT", "", "/B", "TXT"},
      {"B.TXT", "B.TXT", "", "B", "TXT"},
      {"C:\\A.B\\C", "C", "C:\\A.B", "C:\\A", "B\\C"},
      {"INV001.TXT", "INV001.TXT", "", "INV001", "TXT"},
      {".TXT", ".TXT", "", "", "TXT"},
      {"A.", "A.", "", "A", ""},
      {"ABC", "ABC", "", "ABC", ""},
      {"/srv/inv/發票.txt", "發票.txt", "/srv/inv", "/srv/inv/發票", "txt"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(GetPath(c.path), c.folder) << c.path;
    EXPECT_EQ(GetFileNameNoExt(c.path), c.noExt) << c.path;
    EXPECT_EQ(GetFileExt(c.path), c.ext) << c.path;
  }
}

TEST(PathsTest, AddTrailSep) {
  EXPECT_EQ(AddTrailSep("", "/"), "");
  EXPECT_EQ(AddTrailSep("/a", "/"), "/a/");
  EXPECT_EQ(AddTrailSep("/a/", "/"), "/a/");
  EXPECT_EQ(AddTrailSep("C:\\a", "\\"), "C:\\a\\");
}

TEST(PathsTest, ExistenceTests) {
  test::TempDir dir;
  test::WriteAll(dir / "f", "x");
  EXPECT_TRUE(DirExists(dir.path()));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_TRUE(FileExists(dir / "f"));
  EXPECT_FALSE(DirExists(dir / "f"));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(DirExists(""));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace backroom
