// The `backroom param` commands, run as the built program on an SQLite store database.
#include <gtest/gtest.h>

#include "tests/support/cli.h"
#include "tests/support/db_fixture.h"

namespace backroom {
namespace {

using test::CliOutcome;

class ParamCliTest : public test::BackroomCliTest {
 protected:
  void SetUp() override {
    BackroomCliTest::SetUp();
    store.CreateStoreSchema();
  }
  using BackroomCliTest::Backroom;
  CliOutcome Backroom(std::vector<std::string> args) { return Backroom(store, std::move(args)); }

  test::TestDatabase store{test::Backend::Sqlite};
};

TEST_F(ParamCliTest, SetThenGet) {
  CliOutcome r = Backroom({"param", "set", "OPDATE", "2024/03/15"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  r = Backroom({"param", "get", "OPDATE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2024/03/15\n");

  // A lower-case ID updates the existing row, so the count stays 1. The value comes back without
  // its outer spaces and with its quote as given.
  ASSERT_EQ(Backroom({"param", "set", "opdate", " 門市 it's "}).status, 0) << "updates the row of any case";
  EXPECT_EQ(Backroom({"param", "get", "OpDate"}).out, "門市 it's\n");
  auto cnn = store.Open();
  EXPECT_EQ(cnn->Execute("SELECT count(*) AS n FROM xxPARAM")["n"].ToNumber(), 1);
}

// A parameter stored empty reads like a missing one: exit 1 and no output.
TEST_F(ParamCliTest, GetOfMissingOrEmptyExitsOneAndPrintsNothing) {
  ASSERT_EQ(Backroom({"param", "set", "EMPTY", ""}).status, 0);
  for (const char* id : {"MISSING", "EMPTY"}) {
    CliOutcome r = Backroom({"param", "get", id});
    EXPECT_EQ(r.status, 1) << id;
    EXPECT_EQ(r.out + r.err, "") << id;
  }
}

// A database without xxPARAM gives exit 2 with the error, not exit 1, so a caller can tell a
// failure from an unset parameter.
TEST_F(ParamCliTest, DatabaseErrorsAreNotMistakenForUnsetAndChangeNothing) {
  test::TestDatabase bare(test::Backend::Sqlite);  // no tables
  CliOutcome r = Backroom(bare, {"param", "get", "OPDATE"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("xxPARAM"), std::string::npos) << r.err;

  r = Backroom(bare, {"param", "set", "OPDATE", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("(SetParamValue)"), std::string::npos) << r.err;

  ASSERT_EQ(Backroom({"param", "set", "OPDATE", "2024/03/15"}).status, 0);
  // set without a value fails and the stored value stays as it was.
  r = Backroom({"param", "set", "OPDATE"});
  EXPECT_NE(r.status, 0) << "a missing value is refused";
  EXPECT_EQ(Backroom({"param", "get", "OPDATE"}).out, "2024/03/15\n");
}

}  // namespace
}  // namespace backroom
