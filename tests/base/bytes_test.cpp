/*
 * Tests the byte helpers: hex dumps and hex conversions of text taken as UTF-16LE units, the
 * ByteArray copy, append and move helpers with their error reporting, the XOR Encrypt, and
 * password encoding with the cipher key from gINIFile. As in the text tests, errors go to an ERR
 * file in a temporary folder and appear as scripted UI boxes that the tests can inspect.
 * ResetGlobals clears gINIFile after each test, so CipherKey again finds no settings file.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/chars.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/ini.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using Words = std::vector<std::string>;

class BytesTest : public ::testing::Test {
 protected:
  void SetUp() override { gErrFile = dir / "X.ERR"; }
  void TearDown() override { ResetGlobals(); ClearErr(); }
  test::TempDir dir;
  test::ScriptedUi ui;
};

TEST_F(BytesTest, HexDumpsStartEachLineWithADot) {
  // The dump is of UTF-16LE bytes, each followed by a blank, with lines of 10 bytes by default
  // that start with a dot and are joined by CR LF. The 24 bytes of "ABCDEFGHIJKL" make lines of
  // 10, 10 and 4.
  EXPECT_EQ(HexDump("AB"), ".41 00 42 00 ");
  EXPECT_EQ(HexDump(""), "");
  const std::string dump = HexDump("ABCDEFGHIJKL");  // 24 text bytes
  EXPECT_EQ(dump,
            ".41 00 42 00 43 00 44 00 45 00 \r\n"
            ".46 00 47 00 48 00 49 00 4A 00 \r\n"
            ".4B 00 4C 00 ");
  // The second argument sets the bytes per line; with 1, the two bytes of 統 end up on two lines.
  EXPECT_EQ(HexDump("統", 1), ".71 \r\n.7D ");
  EXPECT_EQ(HexDumpA({0x00, 0x0F, 0xFF}, 2), ".00 0F \r\n.FF ");
  EXPECT_EQ(HexDumpA({}), "");
  EXPECT_EQ(HexOut("AB"), "41004200");
  EXPECT_EQ(HexOut("統😀"), "717D3DD800DE");
}

TEST_F(BytesTest, ByteArrayCopyAppendMove) {
  const ByteArray four{1, 2, 3, 4};
  ByteArray dest(4, 0);
  // The copy fills the destination's existing size without growing it, and a count limits how many
  // bytes are copied.
  EXPECT_TRUE(BArrayCopy(four, dest));
  EXPECT_EQ(dest, four);
  dest.assign(4, 0);
  EXPECT_TRUE(BArrayCopy(four, dest, 2));
  EXPECT_EQ(dest, (ByteArray{1, 2, 0, 0}));
  EXPECT_TRUE(ui.boxes.empty());

  ByteArray small(2, 9);
  // A failed copy returns false and shows a box, and the bytes already copied stay.
  EXPECT_FALSE(BArrayCopy(four, small)) << "destination too small";
  EXPECT_EQ(small, (ByteArray{1, 2})) << "what was copied before the error stays";
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("(BArrayCopy)"), std::string::npos);
  dest.assign(8, 0);
  EXPECT_FALSE(BArrayCopy(four, dest, 6)) << "source too short";

  ByteArray grown{9};
  // A count larger than the source is cut to the source's 4 bytes; a count of 1 appends one byte.
  EXPECT_TRUE(BArrayAppend(four, grown, 10));
  EXPECT_EQ(grown, (ByteArray{9, 1, 2, 3, 4}));
  EXPECT_TRUE(BArrayAppend(four, grown, 1));
  EXPECT_EQ(grown.size(), 6u);
  ByteArray none;
  EXPECT_TRUE(BArrayAppend(four, none));
  EXPECT_EQ(none, four);
  EXPECT_THROW(BArrayAppend(four, none, -1), Failure) << "its errors reach the caller";

  ByteArray moved;
  EXPECT_TRUE(BArrayMove({7}, moved));
  EXPECT_EQ(moved, ByteArray{7});
  // Moving to offset 3 grows {7} to five bytes and fills the gap with zeros. A move that fits
  // inside the array only overwrites bytes.
  EXPECT_TRUE(BArrayMove({5, 6}, moved, 3));
  EXPECT_EQ(moved, (ByteArray{7, 0, 0, 5, 6}));
  EXPECT_TRUE(BArrayMove({8}, moved, 1));
  EXPECT_EQ(moved, (ByteArray{7, 8, 0, 5, 6})) << "no growth when it fits";
  EXPECT_FALSE(BArrayMove({}, moved));
  EXPECT_EQ(moved.size(), 5u);
}

TEST_F(BytesTest, HexConversions) {
  EXPECT_EQ(HexByte(10), "0A");
  // Only the low 8 bits are kept: 0x1FF and -1 both give FF.
  EXPECT_EQ(HexByte(0x1FF), "FF");
  EXPECT_EQ(HexByte(-1), "FF");
  // A last odd digit is taken as the high half of a byte: "ABC" gives AB and C0.
  EXPECT_EQ(HexToBytes("ABC"), (ByteArray{0xAB, 0xC0}));
  EXPECT_EQ(HexToBytes("00ff7f"), (ByteArray{0x00, 0xFF, 0x7F}));
  EXPECT_EQ(HexToBytes(""), ByteArray{});
  EXPECT_EQ(HexToBytes("1Zxy統一"), (ByteArray{0x01, 0x00, 0x00})) << "pairs of characters, leading digits";
  // Every 8 digits make one signed 32-bit value, and 2 leftover digits are dropped. An input of 7
  // digits gives no values at all.
  EXPECT_EQ(HexToLongs("000000FFFFFFFFFF12"), (std::vector<std::int32_t>{255, -1}));
  EXPECT_EQ(HexToLongs("1234567"), std::vector<std::int32_t>{});
  EXPECT_EQ(LongsToHex({255, -1}), "000000FFFFFFFFFF");
  EXPECT_EQ(LongsToHex({}), "");
  EXPECT_EQ(BytesToHex({0x00, 0xAB, 0x10}), "00AB10");
  EXPECT_EQ(HexToText("414243"), "ABC");
  EXPECT_EQ(HexToText("41424"), "AB") << "a last odd digit is ignored";
  EXPECT_EQ(TextToHex("AB一"), "414240") << "low byte of A440";
  // The index counts bytes from 1. Index 0, negative indexes and indexes past the end give 0.
  EXPECT_EQ(HexByteAt("0A1B2C", 2), 0x1B);
  EXPECT_EQ(HexByteAt("0A1B2C", 3), 0x2C);
  EXPECT_EQ(HexByteAt("0A1B2C", 4), 0);
  EXPECT_EQ(HexByteAt("0A1B2C", 0), 0);
  EXPECT_EQ(HexByteAt("0A1B2C", -1), 0);
  const std::regex twoDigits("[0-9A-F]{2}");
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(std::regex_match(RandomHexByte(), twoDigits));
}

TEST_F(BytesTest, EncryptIsItsOwnInverse) {
  for (const std::string& key : Words{"k", "Bk7#rQ", "長key"}) {
    for (const std::string& text : Words{"", "password", "Secret 123!~", std::string("a\0b", 3), "Bk7#rQBk7#rQx"}) {
      // XOR with the repeating key, so applying it twice gives back the text.
      const std::string once = Encrypt(text, key);
      if (key != "長key") {
        EXPECT_EQ(once.size(), text.size()) << "ASCII under an ASCII key stays ASCII";
      }
      EXPECT_EQ(Encrypt(once, key), text) << text << " / " << key;
    }
  }
  // Each byte is XORed with the key: 0x41 ^ 0x20 = 0x61.
  EXPECT_EQ(Encrypt("AB", " "), "ab") << "0x41 xor 0x20";
  EXPECT_EQ(Encrypt("ab", "ab"), std::string(2, '\0'));
  EXPECT_EQ(Encrypt(Encrypt("中文", "\x01"), "\x01"), "中文") << "A4A4^1 = A4A5 is a character too";
  // Codes without a character (A440^0x41 = A401, 0x72^0xAAF8) still decipher; the character count stays.
  for (const auto& [text, key] : {std::pair{"一二三", "A"}, std::pair{"rrr", "長"}, std::pair{"統一發票OK", "Bk7#rQ"}}) {
    const std::string once = Encrypt(text, key);
    EXPECT_EQ(CharCount(once), CharCount(text)) << text;
    EXPECT_EQ(Encrypt(once, key), text) << text << " / " << key;
  }
  EXPECT_TRUE(ui.boxes.empty());
  // An empty key returns an empty string and shows an error box naming Encrypt.
  EXPECT_EQ(Encrypt("text", ""), "");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("(Encrypt)"), std::string::npos);
}

TEST_F(BytesTest, PasswordsUseTheCipherKeySetting) {
  // Without a settings file, or with an empty CipherKey, the built-in kDefaultCipherKey is used.
  EXPECT_EQ(CipherKey(), kDefaultCipherKey) << "no settings file";
  // The password is the HexOut of Encrypt under the current key, so an empty password gives an
  // empty string.
  EXPECT_EQ(EncodePassword("pw"), HexOut(Encrypt("pw", std::string(kDefaultCipherKey))));
  // "p" ^ "B" = 0x32, "w" ^ "k" = 0x1C, as UTF-16LE text bytes
  EXPECT_EQ(EncodePassword("pw"), "32001C00");
  EXPECT_EQ(EncodePassword(""), "");

  gINIFile = dir / "IDPARAM.INI";
  test::WriteAll(gINIFile, "[PARAM]\r\nCipherKey=\r\n");
  EXPECT_EQ(CipherKey(), kDefaultCipherKey) << "an empty setting keeps the built-in key";
  test::WriteAll(gINIFile, "[PARAM]\r\nCipherKey=Zz9!xY\r\n");
  EXPECT_EQ(CipherKey(), "Zz9!xY");
  EXPECT_EQ(EncodePassword("pw"), HexOut(Encrypt("pw", "Zz9!xY")));
}

TEST_F(BytesTest, TheSampleSettingsFileCarriesTheBuiltInKey) {
  // The packaged INI file that other tests copy or point to holds the built-in key, so the program
  // and these helpers agree on it.
  EXPECT_EQ(ReadINI(std::string(BACKROOM_SOURCE_DIR) + "/packaging/IDPARAM.INI", "PARAM", "CipherKey"),
            kDefaultCipherKey);
}

}  // namespace
}  // namespace backroom
