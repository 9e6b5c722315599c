/*
 * Tests the CP950 text helpers: a CR LF line reader over ByteFile, cutting and padding by byte
 * width, decoding fields by byte range, stroke counts by Big5 code, conversions between
 * characters, codes and UTF-16LE, and small text-file helpers. Error entries go to an ERR file in
 * a temporary folder and are shown through the scripted UI. Each box's text names the operation
 * that reported, which Shown looks for. After each test, ResetGlobals and ClearErr stop the error
 * file and error state from carrying into the next test.
 */
#include "base/ansi_text.h"

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using test::ReadAll;
using test::WriteAll;

class AnsiTextTest : public ::testing::Test {
 protected:
  void SetUp() override { gErrFile = dir / "X.ERR"; }
  void TearDown() override { ResetGlobals(); ClearErr(); }
  // The names of the operations whose error entries the boxes showed.
  bool Shown(const std::string& proc) const {
    for (const auto& b : ui.boxes)
      if (b.text.find("(" + proc + ")") != std::string::npos) return true;
    return false;
  }
  test::TempDir dir;
  test::ScriptedUi ui;
};

// The simplest TextHolder: it keeps the text in a string, so TxtSaveFile and TxtLoadFile can be
// checked without a real text box.
struct Holder : TextHolder {
  std::string text;
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
};

TEST_F(AnsiTextTest, ReadLineEndsAtCrLfOnlyAndBlanksStrayCrAndNul) {
  const std::string file = dir / "in.bin";
  // The 13 bytes are A CR B CR LF CR LF C NUL D LF E CR. The length is passed because of the NUL.
  // They read as "A B", then an empty line, then "C D\nE " up to the end of the file.
  WriteAll(file, std::string("A\rB\r\n\r\nC\0D\nE\r", 13));
  ByteFile in(file);
  std::string line = "before";
  EXPECT_TRUE(ReadLine(in, line));
  EXPECT_EQ(line, "A B");
  line = "before";
  EXPECT_FALSE(ReadLine(in, line)) << "an empty line stops a reader";
  EXPECT_EQ(line, "");
  EXPECT_TRUE(ReadLine(in, line));
  EXPECT_EQ(line, "C D\nE ") << "NUL and a CR at the end become blanks; a lone LF is an ordinary byte";
  line = "kept";
  EXPECT_FALSE(ReadLine(in, line));
  EXPECT_EQ(line, "kept") << "at the end the line is untouched";
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AnsiTextTest, ReadLineKeepsCp950BytesAndLinesAcrossTheReadBuffer) {
  // A CR LF split over two reads, and a CR at the end of one read followed by a plain byte.
  const std::string first(65535, 'x');
  const std::string chinese = ToAnsi("統一發票");
  const std::string second(65534 - chinese.size(), 'y');
  WriteAll(dir / "big.bin", first + "\r\n" + chinese + second + "\rz\r\n");
  ByteFile in(dir / "big.bin");
  std::string line;
  ASSERT_TRUE(ReadLine(in, line));
  EXPECT_EQ(line, first);
  ASSERT_TRUE(ReadLine(in, line));
  EXPECT_EQ(line, chinese + second + " z");
  EXPECT_FALSE(ReadLine(in, line));
}

TEST_F(AnsiTextTest, ReadLineOnAFileNotOpenReportsAndReturnsFalse) {
  ByteFile closed;
  std::string line = "kept";
  EXPECT_FALSE(ReadLine(closed, line));
  EXPECT_EQ(line, "kept");
  EXPECT_TRUE(Shown("ReadLine"));
  EXPECT_THROW(ByteFile(dir / "missing"), Failure);
}

// The width is counted in CP950 bytes. A double-byte character that would cross the width goes to
// rest, and a blank fills its place. For example, "A統一" at width 4 gives A (1 byte) plus 統 (2
// bytes), leaving room for only one byte of 一, so the result is "A統 " and rest is "一". Shorter
// text is padded with blanks, and rest is left as it was.
TEST_F(AnsiTextTest, GetAnsiSubStrCutsWithoutSplittingACharacter) {
  struct Case {
    const char* text;
    short width;
    const char* want;
    const char* rest;  // "(kept)" when rest must be left as it was
  } cases[] = {
      {"統一AB", 5, "統一A", "B"},   {"統一AB", 3, "統 ", "一AB"}, {"ABC", 5, "ABC  ", "(kept)"},
      {"統", 1, " ", "統"},          {"", 2, "  ", "(kept)"},      {"AB", 0, "", "AB"},
      {"統一", 4, "統一", "(kept)"}, {"A統一", 4, "A統 ", "一"},
  };
  for (const auto& c : cases) {
    std::string rest = "(kept)";
    const std::string got = InvPrinter_getAnsiSubStr(c.text, c.width, rest);
    EXPECT_EQ(got, c.want) << c.text << " width " << c.width;
    EXPECT_EQ(rest, c.rest) << c.text << " width " << c.width;
    // Checked for every case: the result is exactly width bytes once converted back to the code
    // page.
    EXPECT_EQ(ToAnsi(got).size(), static_cast<size_t>(c.width));
  }
  std::string rest;
  EXPECT_EQ(InvPrinter_getAnsiSubStr("a😀b", 4, rest), "a?b ") << "what CP950 cannot hold prints as ?";
  EXPECT_TRUE(ui.boxes.empty());
}

// Pads on the left with zeros up to width bytes, and cuts on the right when the text is longer. 統
// is 2 bytes, so three zeros fill width 5. A width of 0 or below gives an empty result.
TEST_F(AnsiTextTest, ZeroPadAnsiPadsAndCutsInBytes) {
  EXPECT_EQ(ZeroPadAnsi(12, 5), "00012");
  EXPECT_EQ(ZeroPadAnsi("12", 5), "00012");
  EXPECT_EQ(ZeroPadAnsi("ABCDEF", 4), "ABCD");
  EXPECT_EQ(ZeroPadAnsi("統", 5), "000統");
  EXPECT_EQ(ZeroPadAnsi("統一", 3), "統?") << "half a character is shown as ?";
  EXPECT_EQ(ZeroPadAnsi("12", 0), "");
  EXPECT_EQ(ZeroPadAnsi("12", -1), "");
}

// Positions are 1-based byte offsets. Bytes 1 to 10 are the two blanks, 統一, the full-width blank
// and A, which trim to "統一  A". From byte 11 only NUL and B are left, which give " B". Byte 13 is
// past the end, which gives an empty result.
TEST_F(AnsiTextTest, AnsiFieldsDecodeByteRanges) {
  const std::string record = ToAnsi("  統一　A ") + std::string("\0B", 2);
  // bytes: 2 blanks, 統一 (4), full-width blank (2), A, blank, NUL, B = 12 bytes
  EXPECT_EQ(AnsiFieldTrim(record, 1, 10), "統一  A");
  EXPECT_EQ(AnsiFieldTrim(record, 3, 2), "統");
  EXPECT_EQ(AnsiFieldTrim(record, 3, 3), "統?") << "a field that cuts a character";
  EXPECT_EQ(AnsiField(record, 7, 6), "  A  B") << "full-width blank to two blanks, NUL to one";
  EXPECT_EQ(AnsiField(record, 11, 99), " B");
  EXPECT_EQ(AnsiFieldTrim(record, 13, 2), "");
  EXPECT_EQ(AnsiFieldTrim(record, 0, 2), "") << "MidB from byte 0 is an invalid call";
  EXPECT_EQ(AnsiField(record, 1, -1), "");
  EXPECT_EQ(AnsiTextTrim(record), "統一  A  B");
  EXPECT_EQ(AnsiTextTrim(std::string("\0\0", 2)), "");
  EXPECT_EQ(AnsiFieldTrim("\tA\t", 1, 3), "\tA\t") << "only blanks are trimmed";
}

// The stroke count comes from the Big5 code of the first character only. "中文" counts 中, and "A中"
// counts 0 because A is not a Big5 character. Simplified characters and characters not in the code
// page also give 0.
TEST_F(AnsiTextTest, StrokeCountByBig5Code) {
  struct Case {
    const char* text;
    int strokes;
  } cases[] = {
      {"一", 1},  {"乙", 1},  {"丁", 2},  {"中", 4},  {"國", 11}, {"龜", 16},  // C074: last of 16
      {"鬱", 29}, {"龘", 48}, {"乂", 2},  {"兙", 9},  {"碁", 13}, {"嫺", 14},  // F9D6, F9DC
      {"中文", 4}, {"A中", 0}, {"A", 0},   {"1", 0},   {"，", 0},  {"", 0},
      {"😀", 0},  {"简", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrokeCount(c.text), c.strokes) << c.text;
  // Codes at the edges of the ranges and the single codes, by their Big5 code.
  struct Code {
    unsigned code;
    int strokes;
  } codes[] = {
      {0xA4FE, 5},  {0xA540, 5},  {0xA5DF, 5},  {0xA5E0, 6},  {0xC67D, 30}, {0xC67E, 32},
      {0xC6A1, 13}, {0xF9C5, 28}, {0xF9C6, 33}, {0xF9C7, 29}, {0xF9CF, 30}, {0xF9D0, 31},
      {0xF9D4, 36}, {0xA25A, 10}, {0xA261, 15}, {0xA262, 0},  {0xA140, 0},
  };
  for (const auto& c : codes) {
    // AnsiChar turns a Big5 code back into the character. The ASSERT makes sure each listed code
    // is a real character before its count is checked.
    const std::string ch = AnsiChar(c.code);
    ASSERT_NE(ch, "?") << std::hex << c.code;
    EXPECT_EQ(StrokeCount(ch), c.strokes) << std::hex << c.code;
  }
}

TEST_F(AnsiTextTest, CharacterCodesRoundTripThroughTheCodePage) {
  // The double-byte code is given as one number with the lead byte high, so 一 is 0xA440.
  EXPECT_EQ(AnsiCode("一"), 0xA440u);
  EXPECT_EQ(AnsiCode("A"), 0x41u);
  EXPECT_EQ(AnsiCode("😀"), static_cast<unsigned>('?'));
  EXPECT_EQ(AnsiChar(0xA440), "一");
  EXPECT_EQ(AnsiChar(0xA401), "?") << "not a character of the code page";
  EXPECT_EQ(AnsiChar(0xA4), "?") << "a lead byte alone";
  EXPECT_EQ(AnsiChar(0), std::string(1, '\0'));
  // Bytes that are not UTF-8 become ?: \xFF gives one ?, and the cut sequence \xE7\xB5 gives
  // another. The emoji comes out as a surrogate pair, two 16-bit units.
  EXPECT_EQ(Utf16LeBytes("a\xFF\xE7\xB5"), std::string("a\0?\0?\0", 6)) << "what is not UTF-8 is ?";
  EXPECT_EQ(Utf16LeBytes("A統😀"), std::string("A\0\x71\x7D\x3D\xD8\x00\xDE", 8));
}

// Saving converts the text to CP950 and replaces the file's content. Loading converts it back.
// When either fails, the holder is left as it was and an error box names the operation.
TEST_F(AnsiTextTest, TxtSaveAndLoadGoThroughCp950) {
  const std::string file = dir / "note.txt";
  Holder box;
  box.text = "統一發票\r\n第二行";
  TxtSaveFile(file, box);
  EXPECT_EQ(ReadAll(file), ToAnsi(box.text)) << "no line end added";
  box.text = "短";
  TxtSaveFile(file, box);
  EXPECT_EQ(ReadAll(file), ToAnsi("短")) << "the file is truncated";
  Holder loaded;
  TxtLoadFile(file, loaded);
  EXPECT_EQ(loaded.text, "短");
  EXPECT_TRUE(ui.boxes.empty());

  loaded.text = "unchanged";
  TxtLoadFile(dir / "missing.txt", loaded);
  EXPECT_EQ(loaded.text, "unchanged");
  EXPECT_TRUE(Shown("TxtLoadFile"));
  TxtSaveFile(dir / "no/such/folder.txt", box);
  EXPECT_TRUE(Shown("TxtSaveFile"));
}

// ClearFile empties an existing file or creates a new empty one. A path in a folder that does not
// exist is ignored without an error box.
TEST_F(AnsiTextTest, ClearFileLeavesAnEmptyFile) {
  const std::string file = dir / "c.txt";
  WriteAll(file, "old content");
  ClearFile(file);
  EXPECT_TRUE(ReadAll(file).empty());
  ClearFile(dir / "new.txt");
  EXPECT_TRUE(FileExists(dir / "new.txt"));
  EXPECT_EQ(ReadAll(dir / "new.txt"), "");
  ClearFile(dir / "no/such/file.txt");  // ignored
  EXPECT_TRUE(ui.boxes.empty());
}

// Each call appends the text's UTF-16LE units and then a one-byte CR LF. "A統" gives 41 00 71 7D,
// and the empty text adds only CR LF, 8 bytes in all. A path that cannot be opened returns false
// and is reported.
TEST_F(AnsiTextTest, WriteStrCodeAppendsUtf16UnitsAndCrLf) {
  const std::string file = dir / "u.txt";
  EXPECT_TRUE(basBase_WriteStrCode("A統", file));
  EXPECT_TRUE(basBase_WriteStrCode("", file));
  EXPECT_EQ(ReadAll(file), std::string("A\0\x71\x7D\r\n\r\n", 8));
  EXPECT_FALSE(basBase_WriteStrCode("A", dir / "no/such/u.txt"));
  EXPECT_TRUE(Shown("basBase_WriteStrCode"));
}

}  // namespace
}  // namespace backroom
