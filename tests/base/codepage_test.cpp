/*
 * Checks the conversion between UTF-8 and CP950 both ways: characters CP950 cannot hold, bytes
 * that are not valid CP950 and a lead byte cut off at the end all become "?". FitsAnsi is false
 * for anything that would lose characters, including text that is not valid UTF-8.
 */
#include "base/codepage.h"

#include <gtest/gtest.h>

namespace backroom {
namespace {

TEST(CodePageTest, ConvertsBothWaysAndMarksWhatCp950CannotHold) {
  EXPECT_EQ(ToAnsi("上傳OK"), "\xA4W\xB6\xC7OK");
  EXPECT_EQ(FromAnsi("\xA4W\xB6\xC7OK"), "上傳OK");
  EXPECT_EQ(ToAnsi("a😀b"), "a?b");
  EXPECT_EQ(ToAnsi("a简b"), "a?b") << "simplified 简 has no CP950 form";
  EXPECT_EQ(FromAnsi("a\xFF" "b"), "a?b");
  EXPECT_EQ(FromAnsi("a\xA4"), "a?") << "a lead byte cut off at the end";
  EXPECT_TRUE(FitsAnsi("發票INV"));
  EXPECT_FALSE(FitsAnsi("a😀"));
  EXPECT_FALSE(FitsAnsi("a\xFF"));
  EXPECT_TRUE(IsValidUtf8("發票"));
  EXPECT_FALSE(IsValidUtf8("\xB5o"));
}

}  // namespace
}  // namespace backroom
