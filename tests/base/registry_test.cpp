/*
 * Tests RegistryTree, a tree of backslash-separated keys holding typed values, and the settings
 * file behind it. Names match without regard to case, keep their first spelling and stay in
 * insertion order. Serialize writes a tab-separated text between a "# backroom settings 1" header
 * and a "# end" line that Parse reads back exactly. Any malformed text raises a Failure with
 * kErrSettingsStore naming the file and the reason. LoadRegistry reads the file at
 * SettingsFilePath, and UpdateRegistry applies a change to it, creating private folders and file,
 * writing nothing when the change raises or the file is bad, and losing no change when processes
 * write at once.
 */
#include "base/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/error.h"
#include "tests/support/processes.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

using namespace std::string_literals;
using test::ReadAll;
using test::WriteAll;

class RegistryFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Members initialise in declaration order: file needs dir, and the settings variable needs file.
  // The file sits two folders deep, so the first write has to create both folders.
  std::string file = dir / "cfg/sub/settings";
  // ScopedEnv sets the variable for the test's lifetime and restores it afterwards.
  test::ScopedEnv settings{"BACKROOM_SETTINGS", file};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path()};
};

// The Failure raised by body, or a failed expectation when there is none.
template <class F>
Failure CaughtFailure(F body) {
  try {
    body();
  } catch (const Failure& e) {
    return e;
  }
  ADD_FAILURE() << "no Failure raised";
  // The empty Failure only lets the caller keep checking after the recorded failure.
  return Failure(0, "");
}

TEST(RegistryTreeTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  RegistryTree tree;
  tree.SetValue("Root\\VA3\\IP", "InvE_Dir", RegValue::Text("/a"));
  tree.SetValue("ROOT\\va3\\ip", "INVE_DIR", RegValue::Text("/b"));
  tree.SetValue("root\\Va3\\Ip", "Second", RegValue::Number(7));
  tree.CreateKey("root\\va3\\Another");

  // Three spellings of one path make one key, named as first written.
  EXPECT_EQ(tree.SubKeyNames(""), std::vector<std::string>{"Root"});
  EXPECT_EQ(tree.SubKeyNames("ROOT\\VA3"), (std::vector<std::string>{"IP", "Another"}));
  EXPECT_EQ(tree.ValueNames("root\\va3\\ip"), (std::vector<std::string>{"InvE_Dir", "Second"}));
  ASSERT_NE(tree.GetValue("root\\VA3\\ip", "inve_dir"), nullptr);
  // A later write to the same name replaces the value but keeps the name's first spelling.
  EXPECT_EQ(tree.GetValue("root\\VA3\\ip", "inve_dir")->text, "/b");
  // Number values are unsigned 32-bit.
  EXPECT_EQ(tree.GetValue("root\\VA3\\ip", "second")->number, 7u);
  EXPECT_EQ(tree.GetValue("root\\VA3\\ip", "missing"), nullptr);
  EXPECT_EQ(tree.GetValue("root\\VA3\\nokey", "InvE_Dir"), nullptr);
}

TEST(RegistryTreeTest, DeletesKeysWithSubkeysAndSingleValues) {
  RegistryTree tree;
  tree.SetValue("A\\B\\C", "v", RegValue::Text("1"));
  tree.SetValue("A\\B", "w", RegValue::Text("2"));
  tree.SetValue("A\\D", "x", RegValue::Text("3"));

  // DeleteValue tells whether a value was removed, so a second delete returns false.
  EXPECT_TRUE(tree.DeleteValue("a\\b", "W"));
  EXPECT_FALSE(tree.DeleteValue("a\\b", "W"));
  EXPECT_TRUE(tree.KeyExists("A\\B")) << "deleting its last value keeps the key";
  // Deleting a key removes its subkeys too.
  EXPECT_TRUE(tree.DeleteKey("a\\B"));
  EXPECT_FALSE(tree.KeyExists("A\\B\\C"));
  EXPECT_FALSE(tree.DeleteKey("A\\B"));
  EXPECT_TRUE(tree.KeyExists("A\\D"));
  EXPECT_FALSE(tree.DeleteKey("")) << "the top cannot be deleted";
  // A trailing separator is refused rather than taken as "A", which stays.
  EXPECT_FALSE(tree.DeleteKey("A\\"));
  EXPECT_TRUE(tree.KeyExists("A"));
}

TEST(RegistryTreeTest, EmptyKeyNamesAreRefused) {
  RegistryTree tree;
  // Each path has an empty component, which raises kErrInvalidCall.
  for (const char* path : {"A\\\\B", "\\A", "A\\"}) {
    EXPECT_EQ(CaughtFailure([&] { tree.SetValue(path, "v", RegValue::Text("x")); }).number(), kErrInvalidCall)
        << path;
    EXPECT_FALSE(tree.KeyExists(path)) << path;
  }
  EXPECT_EQ(CaughtFailure([&] { tree.SetValue("", "v", RegValue::Text("x")); }).number(), kErrInvalidCall);
  // The tree stays empty, so a refused path creates no partial keys.
  EXPECT_TRUE(tree.empty());
}

TEST(RegistryTreeTest, SerializedTextReadsBackEqual) {
  RegistryTree tree;
  // The text holds a tab, a newline, a CR, backslashes, control bytes and a trailing NUL kept by
  // the s literal, all of which the format must escape.
  const std::string awkward = "tab\there\nline\r\\back\\slash \x01\x7f end\0"s;
  tree.SetValue("HKCU\\Soft ware\\發票\\k\te\\y", "名稱\\x", RegValue::Text("發票😀 " + awkward));
  // An empty value name and an empty text are legal values.
  tree.SetValue("HKCU\\Soft ware\\發票\\k\te\\y", "", RegValue::Text(""));
  tree.SetValue("HKCU\\Soft ware\\發票\\k\te\\y", "max", RegValue::Number(4294967295u));
  tree.SetValue("HKCU\\Soft ware\\發票\\k\te\\y", "zero", RegValue::Number(0));
  tree.SetValue("HKCU\\Soft ware\\b", "bytes", RegValue::Bytes("\x00\xff\x0a\x5c"s));
  tree.SetValue("HKCU\\Soft ware\\b", "nobytes", RegValue::Bytes(""));
  tree.CreateKey("HKCU\\Empty\\Keys\\Stay");
  tree.SetValue("HKCU\\Z", "later", RegValue::Text("z"));
  tree.SetValue("HKCU\\A", "earlier", RegValue::Text("a"));

  const std::string text = tree.Serialize();
  // CR bytes in the data are escaped, so the serialised text contains none.
  EXPECT_EQ(text.find("\r"), std::string::npos);
  RegistryTree back = RegistryTree::Parse(text, "f");
  EXPECT_EQ(back.Serialize(), text);
  EXPECT_EQ(back.GetValue("hkcu\\soft ware\\發票\\K\tE\\Y", "名稱\\X")->text, "發票😀 " + awkward);
  EXPECT_EQ(back.GetValue("hkcu\\soft ware\\發票\\K\tE\\Y", "max")->number, 4294967295u);
  EXPECT_EQ(back.GetValue("hkcu\\soft ware\\b", "bytes")->bytes, "\x00\xff\x0a\x5c"s);
  EXPECT_EQ(back.GetValue("hkcu\\soft ware\\b", "nobytes")->type, RegType::Bytes);
  EXPECT_TRUE(back.KeyExists("HKCU\\Empty\\Keys\\Stay"));
  // Keys keep insertion order, not sorted order, so Z comes before A.
  EXPECT_EQ(back.SubKeyNames("HKCU"), (std::vector<std::string>{"Soft ware", "Empty", "Z", "A"}));
}

TEST(RegistryTreeTest, TextThatIsNotAWholeSettingsFileIsRefusedWithTheReason) {
  const std::string head = "# backroom settings 1\n";
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "is empty"},
      {"[PARAM]\r\nCustName=x\r\n", "is not a backroom settings file"},
      {"# backroom settings 2\n# end\n", "is not a backroom settings file"},
      {"\x89PNG\r\n\x1a\n\0\0"s, "is not a backroom settings file"},
      {head, "is truncated"},
      {head + "K\tA\nT\tv\tx\n", "is truncated"},
      {head + "K\tA\nT\tv\tx", "is truncated"},
      {head + "K\tA\n# en", "is truncated"},
      {head + "# end\nK\tA\n", "line 2: text follows the end line"},
      {head + "T\tv\tx\n# end\n", "line 2: a value before any key"},
      {head + "K\tA\nT\tv\tbad\\q\n# end\n", "line 3: a bad text value"},
      {head + "K\tA\nT\tv\\x4\n# end\n", "line 3: a value line without"},
      {head + "K\tA\nN\tv\t4294967296\n# end\n", "line 3: a bad number value"},
      {head + "K\tA\nN\tv\t-1\n# end\n", "line 3: a bad number value"},
      {head + "K\tA\nB\tv\tabc\n# end\n", "line 3: a bad bytes value"},
      {head + "K\tA\t\n# end\n", "line 2: a bad key name"},
      {head + "K\tA\\B\n# end\n", "line 2: a bad key name"},
      {head + "X\tA\n# end\n", "line 2: an unknown kind of line"},
      {head + "K\tA\nT\tv\t\xff\xfe\n# end\n", "it is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    // The name given to Parse appears in the description.
    Failure f = CaughtFailure([&] { RegistryTree::Parse(c.text, "/x/settings"); });
    EXPECT_EQ(f.number(), kErrSettingsStore) << c.text;
    EXPECT_NE(f.description().find("The settings file /x/settings "), std::string::npos) << f.description();
    EXPECT_NE(f.description().find(c.reason), std::string::npos) << c.text << " gave: " << f.description();
  }
}

TEST_F(RegistryFileTest, MissingFileIsAnEmptyTreeAndTheFirstWriteMakesPrivateFolderAndFile) {
  // A missing file loads as an empty tree without raising.
  EXPECT_TRUE(LoadRegistry().empty());
  UpdateRegistry([](RegistryTree& t) { t.SetValue("A\\B", "v", RegValue::Text("1")); });

  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The file is 0600 and each created folder 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "cfg/sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(LoadRegistry().GetValue("a\\b", "V")->text, "1");
  EXPECT_TRUE(ReadAll(file).starts_with("# backroom settings 1\n"));
}

TEST_F(RegistryFileTest, AChangeThatRaisesWritesNothing) {
  UpdateRegistry([](RegistryTree& t) { t.SetValue("A", "v", RegValue::Text("1")); });
  const std::string before = ReadAll(file);
  EXPECT_THROW(UpdateRegistry([](RegistryTree& t) {
                 t.SetValue("A", "v", RegValue::Text("2"));
                 // Raising inside the change discards the edit already made to the tree.
                 Raise(kErrInvalidCall, "no");
               }),
               Failure);
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_EQ(LoadRegistry().GetValue("A", "v")->text, "1");
}

TEST_F(RegistryFileTest, BadFilesAreReportedAndNeverOverwritten) {
  UpdateRegistry([](RegistryTree& t) { t.SetValue("A", "v", RegValue::Text("1")); });
  const std::string good = ReadAll(file);
  struct Case {
    std::string bytes, reason;
  } cases[] = {
      {good.substr(0, good.size() - 3), "is truncated"},
      {"garbage\n\x01\x02", "is not a backroom settings file"},
      {"[PARAM]\r\nGCNT=x\r\n", "is not a backroom settings file"},
  };
  for (const Case& c : cases) {
    WriteAll(file, c.bytes);
    Failure read = CaughtFailure([] { LoadRegistry(); });
    EXPECT_EQ(read.number(), kErrSettingsStore);
    EXPECT_NE(read.description().find(file), std::string::npos) << read.description();
    EXPECT_NE(read.description().find(c.reason), std::string::npos) << read.description();
    // {} writes a default value; the update must fail before writing, with the same description as
    // the load.
    Failure write = CaughtFailure([] { UpdateRegistry([](RegistryTree& t) { t.SetValue("A", "w", {}); }); });
    EXPECT_EQ(write.description(), read.description());
    EXPECT_EQ(ReadAll(file), c.bytes) << "a bad file is left byte for byte";
  }
}

TEST_F(RegistryFileTest, AFolderInPlaceOfTheFileCannotBeReadOrReplaced) {
  ASSERT_EQ(::mkdir((dir / "cfg").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(file.substr(0, file.rfind('/')).c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
  WriteAll(file + "/inside", "kept");
  // Unary + turns each captureless lambda into a function pointer, so both fit in one list.
  for (auto op : {+[] { LoadRegistry(); },
                  +[] { UpdateRegistry([](RegistryTree& t) { t.SetValue("A", "v", {}); }); }}) {
    Failure f = CaughtFailure(op);
    EXPECT_EQ(f.number(), kErrSettingsStore);
    EXPECT_NE(f.description().find(file + " cannot be read"), std::string::npos) << f.description();
  }
  // Nothing inside the folder is removed or changed.
  EXPECT_EQ(ReadAll(file + "/inside"), "kept");
}

TEST_F(RegistryFileTest, ChangesOfOtherProcessesAreSeenAndNoneIsLost) {
  UpdateRegistry([](RegistryTree& t) { t.SetValue("Mine", "before", RegValue::Number(1)); });
  // Loading after the update must still see writes by the children below.
  ASSERT_EQ(LoadRegistry().GetValue("Mine", "before")->number, 1u) << "and now cached";

  constexpr int kChildren = 8, kWrites = 15;
  // Eight processes each make fifteen separate updates, and 0 is expected back. Every one of the
  // 120 values, plus the earlier one, must be in the file afterwards.
  EXPECT_EQ(test::RunInChildren(kChildren, [](int c) {
              for (int i = 0; i < kWrites; ++i)
                UpdateRegistry([&](RegistryTree& t) {
                  t.SetValue("Child" + std::to_string(c), "v" + std::to_string(i), RegValue::Number(i));
                });
            }),
            0);
  RegistryTree tree = LoadRegistry();
  EXPECT_EQ(tree.GetValue("Mine", "before")->number, 1u);
  for (int c = 0; c < kChildren; ++c)
    for (int i = 0; i < kWrites; ++i) {
      const RegValue* v = tree.GetValue("child" + std::to_string(c), "V" + std::to_string(i));
      ASSERT_NE(v, nullptr) << c << "/" << i;
      EXPECT_EQ(v->number, static_cast<std::uint32_t>(i));
    }
}

TEST(SettingsFilePathTest, FollowsTheEnvironment) {
  // BACKROOM_SETTINGS wins when set, then XDG_CONFIG_HOME, then HOME with ".config".
  test::ScopedEnv home("HOME", "/home/clerk");
  {
    // nullopt unsets the variable for this scope.
    test::ScopedEnv s("BACKROOM_SETTINGS", std::nullopt);
    test::ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(SettingsFilePath(), "/home/clerk/.config/backroom/settings");
    test::ScopedEnv x2("XDG_CONFIG_HOME", "/etc/xdg-clerk");
    EXPECT_EQ(SettingsFilePath(), "/etc/xdg-clerk/backroom/settings");
  }
  test::ScopedEnv s("BACKROOM_SETTINGS", "/srv/store/settings");
  EXPECT_EQ(SettingsFilePath(), "/srv/store/settings");
}

}  // namespace
}  // namespace backroom
