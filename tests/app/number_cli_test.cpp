// `backroom number next`, run as the built program on an SQLite store database.
#include <gtest/gtest.h>

#include "tests/support/cli.h"
#include "tests/support/db_fixture.h"

namespace backroom {
namespace {

using test::CliOutcome;

class NumberCliTest : public test::BackroomCliTest {
 protected:
  void SetUp() override {
    BackroomCliTest::SetUp();
    store.CreateStoreSchema();
  }
  // The next counter value stored for code SO, or -1 when xxNO has no row for it.
  double NoNext() {
    Recordset rs = store.Open()->Execute("SELECT NoNext FROM xxNO WHERE NoCode = 'SO'");
    return rs.AtEnd() ? -1 : rs["NoNext"].ToNumber();
  }

  test::TestDatabase store{test::Backend::Sqlite};
};

// Each run prints the text form, a TAB and the number. With --count 1000, the third run draws
// numbers 3 to 1002 and prints only 1002, whose text form has no dash (202403151002). The stored
// next value becomes 1003.
TEST_F(NumberCliTest, NextPrintsTheTextFormATabAndTheNumber) {
  CliOutcome r = Backroom(store, {"number", "next", "SO", "20240315"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "20240315-001\t1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Backroom(store, {"number", "next", "SO", "20240315"}).out, "20240315-002\t2\n");

  r = Backroom(store, {"number", "next", "SO", "20240315", "--count", "1000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "202403151002\t1002\n") << "only the last of the run is printed";
  EXPECT_EQ(NoNext(), 1003);
}

TEST_F(NumberCliTest, FailuresExitTwoAndDrawNothing) {
  test::TestDatabase bare(test::Backend::Sqlite);  // no tables
  CliOutcome r = Backroom(bare, {"number", "next", "SO", "X"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("xxNO"), std::string::npos) << r.err;

  // A count of 0 is refused before any xxNO row is created.
  r = Backroom(store, {"number", "next", "SO", "X", "--count", "0"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(NoNext(), -1);
}

}  // namespace
}  // namespace backroom
