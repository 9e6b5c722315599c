// The `backroom param` commands, run as the built program on an SQLite store database.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/db_fixture.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

class ParamCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(program)) << program << " is missing: build the backroom target";
    store.CreateStoreSchema();
  }
  Outcome Backroom(const test::TestDatabase& db, std::vector<std::string> args) {
    args.insert(args.begin(), {"--connect", db.ConnectionString()});
    Outcome r;
    r.status = test::RunProgram(program, args, &r.out, &r.err);
    return r;
  }
  Outcome Backroom(std::vector<std::string> args) { return Backroom(store, std::move(args)); }

  const std::string program = BACKROOM_EXE_DIR "/backroom";
  test::TempDir dir;
  test::ScopedEnv settings{"BACKROOM_SETTINGS", dir / "settings"};
  test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path()};
  test::TestDatabase store{test::Backend::Sqlite};
};

TEST_F(ParamCliTest, SetThenGet) {
  Outcome r = Backroom({"param", "set", "OPDATE", "2024/03/15"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  r = Backroom({"param", "get", "OPDATE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2024/03/15\n");

  ASSERT_EQ(Backroom({"param", "set", "opdate", " 門市 it's "}).status, 0) << "updates the row of any case";
  EXPECT_EQ(Backroom({"param", "get", "OpDate"}).out, "門市 it's\n");
  auto cnn = store.Open();
  EXPECT_EQ(cnn->Execute("SELECT count(*) AS n FROM xxPARAM")["n"].ToNumber(), 1);
}

TEST_F(ParamCliTest, GetOfMissingOrEmptyExitsOneAndPrintsNothing) {
  ASSERT_EQ(Backroom({"param", "set", "EMPTY", ""}).status, 0);
  for (const char* id : {"MISSING", "EMPTY"}) {
    Outcome r = Backroom({"param", "get", id});
    EXPECT_EQ(r.status, 1) << id;
    EXPECT_EQ(r.out + r.err, "") << id;
  }
}

TEST_F(ParamCliTest, DatabaseErrorsAreNotMistakenForUnsetAndChangeNothing) {
  test::TestDatabase bare(test::Backend::Sqlite);  // no tables
  Outcome r = Backroom(bare, {"param", "get", "OPDATE"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("xxPARAM"), std::string::npos) << r.err;

  r = Backroom(bare, {"param", "set", "OPDATE", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("(SetParamValue)"), std::string::npos) << r.err;

  ASSERT_EQ(Backroom({"param", "set", "OPDATE", "2024/03/15"}).status, 0);
  r = Backroom({"param", "set", "OPDATE"});
  EXPECT_NE(r.status, 0) << "a missing value is refused";
  EXPECT_EQ(Backroom({"param", "get", "OPDATE"}).out, "2024/03/15\n");
}

}  // namespace
}  // namespace backroom
