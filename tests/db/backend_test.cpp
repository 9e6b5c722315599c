// The Connection API on every backend: SQLite and PostgreSQL, natively and through ODBC.
#include <gtest/gtest.h>

#include "base/error.h"
#include "db/connection.h"
#include "tests/support/db_fixture.h"

namespace backroom {
namespace {

using test::Backend;

// Make's optional is dereferenced without a check, so only valid parts may be passed.
DateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *DateTime::Make(y, mo, d, h, mi, s); }

// PostgreSQL counts whether it is reached natively or through ODBC; the table layout and the
// skipped tests depend on this.
bool IsPostgres(Backend b) { return b == Backend::Postgres || b == Backend::OdbcPostgres; }

// Each test runs once per backend from AllBackends, on a fresh TestDatabase holding one Items
// table with a column of each type the tests read back.
class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  // The Raw column is bytea on PostgreSQL, which has no blob type, and blob on the SQLite routes.
  void SetUp() override {
    cnn = db.Open();
    cnn->Execute(std::string("CREATE TABLE Items (RNo integer, Name varchar(40), Qty integer, Price double precision, "
                             "Amount numeric(12,2), SoldAt timestamp, Active boolean, Note varchar(40), Memo text, "
                             "Raw ") +
                 (IsPostgres(GetParam()) ? "bytea" : "blob") + ")");
  }
  // The where text, when given, must begin with a space. The alias N is read back as n, so field
  // lookup must ignore case.
  long Count(Connection& c, const std::string& where = "") {
    Recordset rs = c.Execute("SELECT COUNT(*) AS N FROM Items" + where);
    return static_cast<long>(rs["n"].ToNumber());
  }
  // psqlODBC hands Booleans over as the texts "1" and "0" (its BoolsAsChar default).
  Value Flag(bool b) const { return GetParam() == Backend::OdbcPostgres ? Value(b ? "1" : "0") : Value(b); }

  // Declared before cnn so it is built first; members are destroyed in reverse order, so the
  // connection closes before the database goes away.
  test::TestDatabase db{GetParam()};
  ConnectionPtr cnn;
};

TEST_P(BackendTest, LiteralsAndParametersReadBackWithTheirKindsAndTypes) {
  // The date literal in the form the module set writes ('YYYY/MM/DD hh:mm:ss').
  cnn->Execute("INSERT INTO Items (RNo, Name, Qty, Price, Amount, SoldAt, Active, Note) VALUES "
               "(1, '珍珠奶茶', 3, 1.5, 12.34, '2024/01/02 03:04:05', true, NULL)");
  long affected = 0;
  // The name holds a quote and a question mark, so binding must not splice values into the SQL
  // text. Value() binds SQL NULL to Note and Raw, while "" binds an empty Memo.
  cnn->Execute("INSERT INTO Items VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {2, "蛋黃酥 'x' ?", -7, 2.25, 99.5, Date(2023, 12, 31, 23, 59, 59), false, Value(), "", Value()},
               &affected);
  EXPECT_EQ(affected, 1);
  // Nulls bound to columns of every type.
  cnn->Execute("INSERT INTO Items VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {3, Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()});

  Recordset rs = cnn->Execute("SELECT RNo, Name, Qty, Price, Amount, SoldAt, Active, Note, Memo FROM Items ORDER BY RNo");
  ASSERT_TRUE(rs.IsOpen());
  // Memo is selected but Raw is not, which gives nine fields.
  ASSERT_EQ(rs.FieldCount(), 9u);
  // Through the SQLite ODBC driver a numeric column is a double.
  const int amountType = GetParam() == Backend::OdbcSqlite ? adDouble : adNumeric;
  // Through psqlODBC, booleans arrive as text (see Flag), so the Active column reports a wide-text
  // type there.
  const int activeType = GetParam() == Backend::OdbcPostgres ? adVarWChar : adBoolean;
  const std::vector<std::pair<const char*, int>> types = {
      {"RNo", adInteger}, {"Name", adVarWChar}, {"Qty", adInteger}, {"Price", adDouble}, {"Amount", amountType},
      {"SoldAt", adDBTimeStamp}, {"Active", activeType}, {"Note", adVarWChar}, {"Memo", adVarWChar}};
  // Types are looked up by mixed-case names while the value reads below use other cases, so
  // FindField and operator[] must both ignore case.
  for (const auto& [name, type] : types) {
    auto index = rs.FindField(name);
    ASSERT_TRUE(index) << name;
    EXPECT_EQ(rs.FieldInfo(*index).adoType, type) << name;
  }

  ASSERT_FALSE(rs.AtEnd());
  EXPECT_EQ(rs["RNO"], Value(1));
  EXPECT_EQ(rs["name"], Value("珍珠奶茶"));
  EXPECT_EQ(rs["Qty"], Value(3));
  EXPECT_EQ(rs["price"], Value(1.5));
  // Amount is numeric(12,2), yet it equals the Double 12.34, and kinds compare strictly, so
  // numeric columns read back as Double values.
  EXPECT_EQ(rs["AMOUNT"], Value(12.34));
  EXPECT_EQ(rs["SoldAt"], Value(Date(2024, 1, 2, 3, 4, 5)));
  EXPECT_EQ(rs["Active"], Flag(true));
  EXPECT_TRUE(rs["Note"].IsNull());

  rs.MoveNext();
  ASSERT_FALSE(rs.AtEnd());
  EXPECT_EQ(rs["Name"], Value("蛋黃酥 'x' ?"));
  EXPECT_EQ(rs["Qty"], Value(-7));
  EXPECT_EQ(rs["Price"], Value(2.25));
  EXPECT_EQ(rs["Amount"], Value(99.5));
  EXPECT_EQ(rs["SoldAt"], Value(Date(2023, 12, 31, 23, 59, 59)));
  EXPECT_EQ(rs["Active"], Flag(false));
  // An empty string stays an empty Text value rather than becoming Null.
  EXPECT_EQ(rs["Memo"], Value(""));

  rs.MoveNext();
  ASSERT_FALSE(rs.AtEnd());
  // Starts at 1 because field 0, RNo, holds 3; every other column was bound to Null.
  for (size_t i = 1; i < rs.FieldCount(); ++i) EXPECT_TRUE(rs.Field(i).IsNull()) << rs.FieldInfo(i).name;
  rs.MoveNext();
  EXPECT_TRUE(rs.AtEnd());
  // Reading a field once the recordset is past its end throws Failure.
  EXPECT_THROW(rs.Field(size_t{0}), Failure);
}

TEST_P(BackendTest, LongTextsAndBytesRoundTrip) {
  std::string memo;
  for (int i = 0; i < 3000; ++i) memo += "餐";  // 9000 bytes: more than one read of a driver
  Bytes raw;
  // The cast keeps i * 7 modulo 256, and because 7 shares no factor with 256, each run of 256 rows
  // holds every byte value, zero included.
  for (int i = 0; i < 5000; ++i) raw.push_back(static_cast<uint8_t>(i * 7));
  cnn->Execute("INSERT INTO Items (RNo, Memo, Raw) VALUES (?, ?, ?)", {1, memo, raw});
  Recordset rs = cnn->Execute("SELECT Memo, Raw FROM Items");
  ASSERT_FALSE(rs.AtEnd());
  EXPECT_EQ(rs["Memo"], Value(memo));
  EXPECT_EQ(rs["Raw"], Value(raw));
  // Raw is field 1 of this select, and a long binary column reports adLongVarBinary on every
  // backend.
  EXPECT_EQ(rs.FieldInfo(1).adoType, adLongVarBinary);
}

TEST_P(BackendTest, QuestionMarksInLiteralsAreNotParameters) {
  // Only the bare ? is a parameter. The ? inside '?' and inside 'a''?', where '' is an escaped
  // quote, stays literal text.
  Recordset rs = cnn->Execute("SELECT '?' AS Lit, ? AS Val, 'a''?' AS Quoted", {"值"});
  ASSERT_FALSE(rs.AtEnd());
  EXPECT_EQ(rs["lit"], Value("?"));
  // Compared through ToText, so the check holds whatever type a backend gives an untyped parameter
  // column.
  EXPECT_EQ(rs["val"].ToText(), "值");
  EXPECT_EQ(rs["quoted"], Value("a'?"));
}

TEST_P(BackendTest, AffectedRowCounts) {
  for (int i = 1; i <= 3; ++i) cnn->Execute("INSERT INTO Items (RNo, Qty) VALUES (?, 0)", {i});
  // Starts at -99 so that a count Execute did not write would fail the check.
  long affected = -99;
  cnn->Execute("UPDATE Items SET Qty = Qty + 1", &affected);
  EXPECT_EQ(affected, 3);
  // A statement that matches no row reports 0 rather than an error.
  cnn->Execute("UPDATE Items SET Qty = 5 WHERE RNo = ?", {99}, &affected);
  EXPECT_EQ(affected, 0);
  cnn->Execute("DELETE FROM Items WHERE RNo >= 2", &affected);
  EXPECT_EQ(affected, 2);
  EXPECT_EQ(Count(*cnn), 1);

  // A SELECT that finds no row still gives an open recordset, already at its end, with its field
  // list known.
  Recordset none = cnn->Execute("SELECT RNo FROM Items WHERE RNo = 42");
  EXPECT_TRUE(none.IsOpen());
  EXPECT_TRUE(none.AtEnd());
  EXPECT_EQ(none.FieldCount(), 1u);
  // A statement without a result set gives a closed Recordset.
  EXPECT_FALSE(cnn->Execute("UPDATE Items SET Qty = 1").IsOpen());
}

TEST_P(BackendTest, StatementErrorCarriesTheDatabaseMessageAndFillsErrors) {
  // This one row lets the count afterwards show that the failed insert added nothing.
  cnn->Execute("INSERT INTO Items (RNo) VALUES (1)");
  try {
    cnn->Execute("SELECT * FROM no_such_table");
    FAIL() << "no failure";
  } catch (const Failure& e) {
    // Statement failures carry kDbErrCommand; a failure to open carries kDbErrConnect, as
    // WrongPasswordIsNotShown checks.
    EXPECT_EQ(e.number(), kDbErrCommand);
    EXPECT_NE(e.description().find("no_such_table"), std::string::npos) << e.description();
    ASSERT_FALSE(cnn->Errors().empty());
    EXPECT_EQ(cnn->Errors().front().description, e.description());
    if (IsPostgres(GetParam())) {
      // 42P01 is PostgreSQL's state for an undefined table.
      EXPECT_EQ(cnn->Errors().front().sqlState, "42P01");
    }
  }
  // A wrong number of values fails and writes nothing; the connection stays usable.
  EXPECT_THROW(cnn->Execute("INSERT INTO Items (RNo, Qty) VALUES (?, ?)", {2}), Failure);
  EXPECT_EQ(Count(*cnn), 1);
  // The successful Count ran after the failure, and the list is empty again, so Errors reflects
  // only the latest call.
  EXPECT_TRUE(cnn->Errors().empty());
}

// Swaps the real password in the fixture string for a wrong one. The server's own reason must come
// through, but neither the thrown description nor any Errors entry may repeat the wrong password.
TEST_P(BackendTest, WrongPasswordIsNotShown) {
  if (!IsPostgres(GetParam())) GTEST_SKIP() << "SQLite files have no password";
  const std::string right = test::TestPgServer().password;
  const std::string wrong = "Wr0ng-Secret-77";
  std::string cs = db.ConnectionString();
  // The fixture string must contain the password verbatim for find to locate it.
  cs.replace(cs.find(right), right.size(), wrong);
  Connection c;
  try {
    c.Open(cs, 5);
    FAIL() << "opened with a wrong password";
  } catch (const Failure& e) {
    EXPECT_EQ(e.number(), kDbErrConnect);
    EXPECT_NE(e.description().find("password authentication failed"), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find(wrong), std::string::npos);
    ASSERT_FALSE(c.Errors().empty());
    for (const DbError& err : c.Errors()) EXPECT_EQ(err.description.find(wrong), std::string::npos);
  }
  // A failed Open leaves the Connection closed.
  EXPECT_FALSE(c.IsOpen());
}

TEST_P(BackendTest, RollbackUndoesAndCommitKeeps) {
  cnn->BeginTrans();
  cnn->Execute("INSERT INTO Items (RNo, Name) VALUES (1, '退回')");
  // Inside the transaction, the same connection sees its own uncommitted row.
  EXPECT_EQ(Count(*cnn), 1);
  cnn->RollbackTrans();
  EXPECT_EQ(Count(*cnn), 0);

  cnn->BeginTrans();
  cnn->Execute("INSERT INTO Items (RNo, Name) VALUES (?, ?)", {2, "保留"});
  cnn->CommitTrans();
  // Seen from another connection: really committed, and the first one is back in autocommit.
  cnn->Execute("INSERT INTO Items (RNo) VALUES (3)");
  auto other = db.Open();
  // 2 is the committed row 2 plus row 3; the rolled-back row 1 is absent.
  EXPECT_EQ(Count(*other), 2);
}

TEST_P(BackendTest, PreparedStatementRunsManyTimes) {
  // Prepared once and run forty times with new values; Execute returns the affected row count.
  Statement insert = cnn->Prepare("INSERT INTO Items (RNo, Name, Qty) VALUES (?, ?, ?)");
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(insert.Execute({i, "品項" + std::to_string(i), i * 2}), 1);
  EXPECT_EQ(Count(*cnn), 40);

  Statement select = cnn->Prepare("SELECT Name, Qty FROM Items WHERE RNo = ?");
  for (int i : {7, 33, 99}) {
    // RNo 99 matches nothing and must give an empty Recordset rather than an error.
    Recordset rs = select.Query({i});
    if (i == 99) {
      EXPECT_TRUE(rs.AtEnd());
      continue;
    }
    ASSERT_FALSE(rs.AtEnd());
    EXPECT_EQ(rs["name"], Value("品項" + std::to_string(i)));
    EXPECT_EQ(rs["qty"], Value(i * 2));
  }
  // ODBC drivers may defer the check of a prepared text to its first run.
  EXPECT_THROW(cnn->Prepare("SELEC nonsense").Execute({}), Failure);
}

TEST_P(BackendTest, CommandTimeoutStopsALongStatement) {
  if (!IsPostgres(GetParam())) GTEST_SKIP() << "no sleeping statement in SQLite";
  Connection c;
  // Open's third argument, 1, is the command timeout this test is named for, and pg_sleep(5)
  // outlasts it.
  c.Open(db.ConnectionString(), 5, 1);
  EXPECT_THROW(c.Execute("SELECT pg_sleep(5)"), Failure);
  ASSERT_FALSE(c.Errors().empty());
  if (GetParam() == Backend::Postgres) {
    // 57014 is PostgreSQL's state for a cancelled query; only the native route is checked for it.
    EXPECT_EQ(c.Errors().front().sqlState, "57014");
  }
}

// Each instance is named by BackendLabel, so a failure shows which backend ran.
INSTANTIATE_TEST_SUITE_P(All, BackendTest, ::testing::ValuesIn(test::AllBackends()),
                         [](const auto& info) { return test::BackendLabel(info.param); });

// PostgreSQL's own column types, natively and through psqlODBC.
class PostgresTypesTest : public ::testing::TestWithParam<Backend> {};

TEST_P(PostgresTypesTest, ColumnTypesMapToAdoTypesAndValues) {
  test::TestDatabase db(GetParam());
  auto cnn = db.Open();
  struct Case {
    const char* expr;
    int type;
    Value value;
  };
  const std::vector<Case> cases = {
      {"CAST(-2 AS int2)", adSmallInt, Value(-2)},
      {"CAST(9000000000 AS int8)", adBigInt, Value(int64_t{9000000000})},
      {"CAST(1.5 AS float4)", adSingle, Value(1.5)},
      {"CAST(123456.789 AS numeric(12,3))", adNumeric, Value(123456.789)},
      {"DATE '2024-02-29'", adDBDate, Value(Date(2024, 2, 29))},
      {"TIME '10:11:12.5'", adDBTime, Value(Date(1899, 12, 30, 10, 11, 12))},
      {"TIMESTAMP '2024-03-01 08:09:10.75'", adDBTimeStamp, Value(Date(2024, 3, 1, 8, 9, 10))},
      {"CAST('\\x00ff10' AS bytea)", adLongVarBinary, Value(Bytes{0x00, 0xff, 0x10})},
      {"CAST('中文' AS char(4))", adVarWChar, Value("中文  ")},
      {"CAST(NULL AS int4)", adInteger, Value()},
  };
  for (const Case& c : cases) {
    Recordset rs = cnn->Execute(std::string("SELECT ") + c.expr + " AS v");
    ASSERT_FALSE(rs.AtEnd()) << c.expr;
    EXPECT_EQ(rs.FieldInfo(0).adoType, c.type) << c.expr;
    EXPECT_EQ(rs["V"], c.value) << c.expr << " gave " << rs["V"].ToText();
  }
}

// Each PostgreSQL quoting form hides its ? from parameter numbering: an E'' string with an escaped
// quote, $$ quoting, a double-quoted identifier, a block comment and a line comment. Only the ? in
// column d is bound, to "p".
TEST_P(PostgresTypesTest, PlaceholdersSkipQuotedTextAndComments) {
  test::TestDatabase db(GetParam());
  auto cnn = db.Open();
  Recordset rs = cnn->Execute(
      "SELECT E'it\\'s ?' AS a, $$?$$ AS b, \"?\".c, ? AS d /* ? */ FROM (SELECT 'x?' AS c) AS \"?\" -- ?\n", {"p"});
  ASSERT_FALSE(rs.AtEnd());
  EXPECT_EQ(rs["a"], Value("it's ?"));
  EXPECT_EQ(rs["b"], Value("?"));
  // Column c comes from the subquery aliased by the quoted identifier "?".
  EXPECT_EQ(rs["c"], Value("x?"));
  EXPECT_EQ(rs["d"].ToText(), "p");
}

INSTANTIATE_TEST_SUITE_P(Pg, PostgresTypesTest, ::testing::Values(Backend::Postgres, Backend::OdbcPostgres),
                         [](const auto& info) { return test::BackendLabel(info.param); });

}  // namespace
}  // namespace backroom
