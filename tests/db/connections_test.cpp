// The shared connection: dialect recognition, the openers, the server clock and the error list, on real
// SQLite files, the test run's PostgreSQL cluster and both ODBC routes.
#include "db/connections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include "base/bytes.h"
#include "base/codepage.h"
#include "base/error.h"
#include "base/global_settings.h"
#include "base/ini.h"
#include "base/settings_store.h"
#include "db/connection_string.h"
#include "db/dialect_sql.h"
#include "tests/support/db_fixture.h"
#include "tests/support/scripted_ui.h"

namespace backroom {
namespace {

using test::Backend;

// Points the INI and error-log paths into a temporary folder and makes the end-of-program hook
// throw ProgramEnded, so a routine that would end the program can be checked with EXPECT_THROW.
class ConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gINIFile = dir / "IDPARAM.INI";
    gErrFile = dir / "run.ERR";
    SetEndHook([](int status) { throw ProgramEnded{status}; });
  }
  // Undoes SetUp and drops the shared connection, so globals such as gADOCnn do not carry into the
  // next test.
  void TearDown() override {
    SetEndHook(nullptr);
    ResetSharedConnection();
    gINIFile.clear();
    gErrFile.clear();
  }
  // The log exists only if a routine wrote one; its bytes pass through FromAnsi before searching.
  std::string ErrLog() const { return std::filesystem::exists(gErrFile) ? FromAnsi(test::ReadAll(gErrFile)) : ""; }
  // Everything a person or a log could see.
  std::string Seen() const {
    std::string all = ErrLog();
    for (const auto& box : ui.boxes) all += box.text + "\n";
    for (const auto& sure : ui.sures) all += sure.message + "\n";
    for (const auto& prompt : ui.prompts) all += prompt + "\n";
    return all;
  }
  void ExpectEnded(const std::function<void()>& body) {
    EXPECT_THROW(body(), ProgramEnded);
  }

  // Declared first, so the folder exists before settings points into it and outlives the restored
  // variables.
  test::TempDir dir;
  test::ScopedEnv settings{"BACKROOM_SETTINGS", dir / "settings"};
  // BACKROOM_DEV is unset by default; the tests that need the development set-up set it to 1 in
  // their own scope.
  test::ScopedEnv dev{"BACKROOM_DEV", std::nullopt};
  // Records every box, confirmation, prompt and mouse-pointer change, and hands out queued inputs
  // in place of a person.
  test::ScriptedUi ui;
};

// With an explicit key, basADODB_SetDBType sets the five dialect globals from that key alone, so
// an SQLite connection can be given the Oracle or Access row. Unknown keys, and known keys in the
// wrong case, get the SQL_DB row.
TEST_F(ConnectionsTest, DialectRowPerTypeKeyAndTheKeyOverridesTheProvider) {
  test::TestDatabase sqlite(Backend::Sqlite);
  auto cnn = sqlite.Open();
  const std::tuple<const char*, const char*, const char*, const char*, const char*> rows[] = {
      {"SQLOLED", "MS_SQL", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "},
      {"MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", " SELECT @@IDENTITY AS 'NewRNo' "},
      {"MSDASQL", "PG_SQL", "now()", "'", " SELECT lastval() AS NewRNo "},
      {"MICROSO", "ACCESS", "now()", "#", " SELECT @@IDENTITY AS 'NewRNo' "},
      {"POSTGRE", "PG_SQL", "now()", "'", " SELECT lastval() AS NewRNo "},
      {"SQLITE", "SQLITE", "now()", "'", " SELECT last_insert_rowid() AS NewRNo "},
      {"XYZ", "SQL_DB", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "},
      {"sqlite", "SQL_DB", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "},  // keys match exactly
  };
  for (const auto& [key, type, now, quote, identity] : rows) {
    SCOPED_TRACE(key);
    basADODB_SetDBType(cnn, std::string(key));
    EXPECT_EQ(gDBType, type);
    EXPECT_EQ(gDBNow, now);
    EXPECT_EQ(gDBDateQuote, quote);
    // The wildcard is % for every key.
    EXPECT_EQ(gDBWildcard, "%");
    EXPECT_EQ(gDBIdentitySQL, identity);
  }
  // Without a key, the dialect comes from the connection itself, so SQLITE again.
  basADODB_SetDBType(cnn);
  EXPECT_EQ(gDBType, "SQLITE");
  EXPECT_TRUE(ui.boxes.empty());

  // Without any connection nothing is recognised, not even a given key: the fields stay.
  basADODB_SetDBType(nullptr, std::string("MICROSO"));
  EXPECT_EQ(gDBType, "SQLITE");
  // The missing connection is reported in one box that names the routine.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.starts_with("處理程序: (basADODB_SetDBType)")) << ui.boxes[0].text;
}

// Without a key, the dialect comes from the connection string. DBTypeKey gives the key used:
// SQLITE or POSTGRE for the native providers, and MSDASQL for both ODBC routes.
TEST_F(ConnectionsTest, ProviderOrAPostgresNameInTheStringPicksTheDialect) {
  const std::pair<Backend, const char*> cases[] = {
      {Backend::Sqlite, "SQLITE"},
      {Backend::Postgres, "PG_SQL"},
      {Backend::OdbcPostgres, "PG_SQL"},  // "PostgreSQL" in the DRIVER part
      {Backend::OdbcSqlite, "PG_SQL"},    // the ODBC bridge always gets the PostgreSQL dialect
  };
  for (const auto& [backend, type] : cases) {
    SCOPED_TRACE(test::BackendLabel(backend));
    test::TestDatabase db(backend);
    gADOCnn = db.Open();
    // Cleared so the check proves this call set the value.
    gDBType.clear();
    basADODB_SetDBType();
    EXPECT_EQ(gDBType, type);
    EXPECT_EQ(DBTypeKey(*gADOCnn, false), backend == Backend::Sqlite ? "SQLITE"
                                          : backend == Backend::Postgres ? "POSTGRE"
                                                                         : "MSDASQL");
  }
}

// SqlConcat and SqlTextLength choose their form from gDBType: + and Len for MS_SQL, ACCESS and
// SQL_DB, and || and length for the rest.
TEST_F(ConnectionsTest, DialectHelperFollowsTheType) {
  const std::tuple<const char*, const char*, const char*> rows[] = {
      {"MS_SQL", "a + 'x' + b", "Len(Name)"},  {"ACCESS", "a + 'x' + b", "Len(Name)"},
      {"SQL_DB", "a + 'x' + b", "Len(Name)"},  {"PG_SQL", "a || 'x' || b", "length(Name)"},
      {"SQLITE", "a || 'x' || b", "length(Name)"}, {"ORACLE", "a || 'x' || b", "length(Name)"},
  };
  for (const auto& [type, concat, length] : rows) {
    gDBType = type;
    EXPECT_EQ(SqlConcat({"a", "'x'", "b"}), concat) << type;
    EXPECT_EQ(SqlTextLength("Name"), length) << type;
  }
  // A single part comes back unchanged, with no operator.
  EXPECT_EQ(SqlConcat({"a"}), "a");

  // The forms run on the databases they are for.
  for (Backend backend : test::NativeBackends()) {
    test::TestDatabase db(backend);
    gADOCnn = db.Open();
    basADODB_SetDBType();
    Recordset rs = gADOCnn->Execute("SELECT " + SqlConcat({"'台'", "'北'", "'1'"}) + " AS T, " +
                                    SqlTextLength("'台北x'") + " AS L");
    EXPECT_EQ(rs["T"].ToText(), "台北1");
    // '台北x' is three characters but seven bytes in UTF-8.
    EXPECT_EQ(rs["L"].ToNumber(), 3) << "characters, not bytes";
  }
}

// basADODB_InitGCNT takes the application ID, then the connection string and encrypted password
// stored under it. It decrypts the password and appends it as ;Password=...;, opens gADOCnn and
// sets the dialect.
TEST_F(ConnectionsTest, InitGcntAppendsTheStoredPasswordUnlessTheStringHasOne) {
  test::TestDatabase pg(Backend::Postgres);
  const test::PgServer server = test::TestPgServer();
  // The fixture string without its password, in the form it is stored in settings.
  const std::string bare = SplitPassword(pg.ConnectionString()).connectionString;
  // With no ID argument, InitGCNT uses the stored SYS/ID/APID value.
  SaveSetting("SYS", "ID", "APID", "A1");
  SaveSetting("ID_KIT", "ADOCntStr", "A1", bare);
  SaveSetting("ID_KIT", "DBPWD", "A1", Encrypt(server.password, CipherKey()));
  ASSERT_TRUE(basADODB_InitGCNT());
  EXPECT_EQ(gAPID, "A1");
  EXPECT_EQ(gDBPwd, server.password);
  EXPECT_EQ(gGCNT, bare + ";Password=" + server.password + ";");
  EXPECT_EQ(gDBType, "PG_SQL");
  // With no timeout given, the command timeout is 0.
  EXPECT_EQ(gADOCnn->CommandTimeout(), 0);

  // "password=" in any case: the string is used as it is, the stored password ignored.
  const std::string lower = bare + ";password=" + server.password;
  SaveSetting("ID_KIT", "ADOCntStr", "A2", lower);
  SaveSetting("ID_KIT", "DBPWD", "A2", Encrypt("wrong", CipherKey()));
  // The second argument is the command timeout as a Value: text reading 30 gives 30, and text that
  // is not a number gives 0.
  ASSERT_TRUE(basADODB_InitGCNT("A2", Value("30")));
  EXPECT_EQ(gGCNT, lower);
  EXPECT_EQ(gAPID, "A2");
  EXPECT_EQ(gADOCnn->CommandTimeout(), 30);
  ASSERT_TRUE(basADODB_InitGCNT("A2", Value("abc")));
  EXPECT_EQ(gADOCnn->CommandTimeout(), 0);

  // A Jet string gets the Jet password item (an SQLite file opens through it, with the Access dialect).
  test::TestDatabase file(Backend::Sqlite);
  file.Open()->Execute("CREATE TABLE t (x integer)");
  // Item 1 of the parsed fixture string is its Data Source, reused under a Jet provider name.
  const std::string jet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                          ParseConnectionString(file.ConnectionString())[1].value;
  SaveSetting("ID_KIT", "ADOCntStr", "J1", jet);
  SaveSetting("ID_KIT", "DBPWD", "J1", Encrypt("pw", CipherKey()));
  ASSERT_TRUE(basADODB_InitGCNT("J1"));
  // The Jet provider gets the Jet password item instead of Password=. Its key yields ACCESS even
  // though the file is SQLite.
  EXPECT_EQ(gGCNT, jet + ";Jet OLEDB:Database Password=pw;");
  EXPECT_EQ(gDBType, "ACCESS");
  // Success shows no box and writes no log.
  EXPECT_EQ(ui.boxes.size(), 0u);
  EXPECT_EQ(ErrLog(), "");
}

// Without a stored string, InitGCNT shows one critical box and ends the program, leaving gADOCnn
// empty.
TEST_F(ConnectionsTest, InitGcntWithoutAStringTellsSoAndEnds) {
  // No application ID stored and none given: the key "" is looked up and nothing is there.
  ExpectEnded([] { basADODB_InitGCNT(); });
  EXPECT_EQ(gAPID, "");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "未設定連線字串!\r\n請系統管理人員檢查主選單系統設定");
  EXPECT_EQ(ui.boxes[0].style, vbCritical);
  EXPECT_FALSE(gADOCnn);

  // A string stored under another ID is not used: A9 finds nothing, and a second box follows.
  SaveSetting("ID_KIT", "ADOCntStr", "OTHER", "Provider=SQLite;Data Source=x");
  ExpectEnded([] { basADODB_InitGCNT("A9"); });
  EXPECT_EQ(ui.boxes.size(), 2u);
}

// A wrong stored password makes the open fail. The shown string masks the password as ****, the
// log names ConnectADO, and the password appears nowhere a person or log could see it.
TEST_F(ConnectionsTest, FailedOpenShowsTheMaskedStringAndEnds) {
  test::TestDatabase pg(Backend::Postgres);
  const std::string bare = SplitPassword(pg.ConnectionString()).connectionString;
  const std::string secret = "Wr0ngSecret";
  SaveSetting("ID_KIT", "ADOCntStr", "A1", bare);
  SaveSetting("ID_KIT", "DBPWD", "A1", Encrypt(secret, CipherKey()));
  ExpectEnded([] { basADODB_InitGCNT("A1"); });
  EXPECT_EQ(gGCNT, bare + ";Password=" + secret + ";");
  // The message depends on IsNetworkAlive: a box with the masked string, or a confirmation about
  // the network.
  if (IsNetworkAlive()) {
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "連線失敗!\r\n" + bare + ";Password=****;\r\n");
    EXPECT_EQ(ui.boxes[0].style, vbCritical);
  } else {
    ASSERT_EQ(ui.sures.size(), 1u);
    EXPECT_EQ(ui.sures[0].message, "連線失敗!\r\n[原因]網路已斷線, 請檢查集線器/路由器!!");
  }
  EXPECT_NE(ErrLog().find("處理程序: (ConnectADO)"), std::string::npos) << ErrLog();
  // After this failure gADOCnn holds a new closed connection, unlike the missing-string case
  // above.
  EXPECT_TRUE(gADOCnn && !gADOCnn->IsOpen()) << "a new, closed connection object";
  EXPECT_EQ(Seen().find(secret), std::string::npos) << Seen();

  // The development set-up reads [PARAM] GCNT instead and shows its failure in a plain box.
  test::ScopedEnv devMode("BACKROOM_DEV", "1");
  // The development string carries its own PWD item, which InitGCNT uses as it stands.
  WriteINI(gINIFile, "PARAM", "GCNT", bare + ";PWD=" + secret);
  ui.boxes.clear();
  ExpectEnded([] { basADODB_InitGCNT("A1"); });
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The development box masks PWD and ends right after the string, without a trailing line break.
  EXPECT_EQ(ui.boxes[0].text, "連線失敗!\r\n" + bare + ";PWD=****");
  EXPECT_EQ(ui.boxes[0].style, vbOKOnly);
  EXPECT_EQ(Seen().find(secret), std::string::npos) << Seen();
}

// In development mode the ID argument is ignored: the INI [PARAM] GCNT is opened and gAPID becomes
// QD.
TEST_F(ConnectionsTest, DevelopmentSetUpOpensTheIniStringAsQd) {
  test::TestDatabase db(Backend::Sqlite);
  test::ScopedEnv devMode("BACKROOM_DEV", "1");
  WriteINI(gINIFile, "PARAM", "GCNT", db.ConnectionString());
  ASSERT_TRUE(basADODB_InitGCNT("A7"));
  EXPECT_EQ(gAPID, "QD");
  EXPECT_EQ(gGCNT, db.ConnectionString());
  EXPECT_EQ(gDBType, "SQLITE");
}

// basADODB_SetINIGCNT prompts with the bare string and appends the typed password as
// ;Password=...;. basADODB_InitINIgCNT prompts only for the SQLOLEDB string below.
TEST_F(ConnectionsTest, IniOpenersAskForAPasswordAsTheirRulesSay) {
  test::TestDatabase pg(Backend::Postgres);
  const test::PgServer server = test::TestPgServer();
  const std::string bare = SplitPassword(pg.ConnectionString()).connectionString;
  WriteINI(gINIFile, "PARAM", "GCNT", bare);

  ui.inputs.push_back(server.password);
  ASSERT_TRUE(basADODB_SetINIGCNT());
  EXPECT_EQ(ui.prompts, std::vector<std::string>{bare});
  EXPECT_EQ(gGCNT, bare + ";Password=" + server.password + ";");
  EXPECT_EQ(gDBType, "PG_SQL");

  // InitINIgCNT asks only for SQL Server strings: this one opens without a password and fails.
  ui.prompts.clear();
  // Opening the bare string fails, and the box names the INI file whose GCNT should be checked.
  EXPECT_FALSE(basADODB_InitINIgCNT());
  EXPECT_TRUE(ui.prompts.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "連線失敗!\r\n" + bare + "\r\n請檢查GCNT設定:" + gINIFile);

  // Port 1 on the loopback address is expected to refuse, so this open fails after the prompt.
  WriteINI(gINIFile, "PARAM", "GCNT", "Provider=SQLOLEDB;Data Source=127.0.0.1,1;Initial Catalog=x;User ID=sa");
  ui.inputs.push_back("T0pSecret");
  EXPECT_FALSE(basADODB_InitINIgCNT());
  EXPECT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.boxes.back().text.find("T0pSecret"), std::string::npos);
  EXPECT_NE(ui.boxes.back().text.find(";Password=****;"), std::string::npos) << ui.boxes.back().text;
  EXPECT_EQ(Seen().find("T0pSecret"), std::string::npos) << Seen();
  // The cluster password is a word of the temporary folder names too: look for it as a value.
  EXPECT_EQ(Seen().find("=" + server.password), std::string::npos) << Seen();
}

// Each opener reports under its own routine name. ConnectADO only logs. ConnectADB and ConnectMDB
// show a box. ConnectSQL adds no box, logs with server and database in the name, and sets the
// pointer back to vbDefault.
TEST_F(ConnectionsTest, OtherOpenersReportUnderTheirNames) {
  ConnectionPtr cnn;
  EXPECT_FALSE(ConnectADO("Provider=PostgreSQL;Host=127.0.0.1;Port=1;Password=S3cr3t", cnn));
  EXPECT_TRUE(cnn && !cnn->IsOpen());
  EXPECT_TRUE(ui.boxes.empty()) << "ConnectADO only logs";
  EXPECT_NE(ErrLog().find("處理程序: (ConnectADO)"), std::string::npos);

  EXPECT_FALSE(ConnectADB("Provider=NoSuchProvider;Password=S3cr3t"));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.starts_with("處理程序: (ConnectADB)")) << ui.boxes[0].text;

  // Cleared so that only ConnectSQL's pointer changes are checked.
  ui.pointers.clear();
  EXPECT_FALSE(ConnectSQL("127.0.0.1,1", "STOREDB", "sa", "S3cr3t", cnn));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.pointers, std::vector<int>{vbDefault});
  EXPECT_NE(ErrLog().find("處理程序: (ConnectSQL127.0.0.1,1-STOREDB)"), std::string::npos) << ErrLog();

  EXPECT_FALSE(ConnectMDB(dir / "missing.mdb", cnn));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_TRUE(ui.boxes[1].text.starts_with("處理程序: (ConnectMDB)")) << ui.boxes[1].text;
  EXPECT_EQ(Seen().find("S3cr3t"), std::string::npos) << Seen();

  test::TestDatabase db(Backend::Sqlite);
  // ConnectADB opens the shared gADOCnn, while ConnectADO fills the passed pointer and applies its
  // timeout argument.
  ASSERT_TRUE(ConnectADB(db.ConnectionString()));
  EXPECT_TRUE(gADOCnn->IsOpen());
  ASSERT_TRUE(ConnectADO(db.ConnectionString(), cnn, 12));
  EXPECT_EQ(cnn->CommandTimeout(), 12);
}

// GetDBServerDate must give a DateTime within a day of the local date, which allows for time-zone
// and midnight differences.
TEST_F(ConnectionsTest, ServerClockByProvider) {
  const DateTime today = DateTime::Now().DateOnly();
  auto near = [&](const Value& v) {
    auto d = v.If<DateTime>();
    return d && (d->DateOnly() == today || d->DateOnly() == today.AddDays(1) || d->DateOnly() == today.AddDays(-1));
  };
  for (Backend backend : {Backend::Sqlite, Backend::Postgres, Backend::OdbcPostgres, Backend::OdbcSqlite}) {
    SCOPED_TRACE(test::BackendLabel(backend));
    test::TestDatabase db(backend);
    gADOCnn = db.Open();
    const Value clock = GetDBServerDate();
    EXPECT_TRUE(near(clock)) << clock.ToText();
  }
  EXPECT_TRUE(ui.boxes.empty());

  // An ODBC connection answers with the local clock, even when its database is gone.
  test::TestDatabase lost(Backend::OdbcSqlite);
  gADOCnn = lost.Open();
  // Item 2 of the parsed ODBC string names the SQLite file; deleting it shows the ODBC answer does
  // not come from the database.
  std::filesystem::remove(ParseConnectionString(lost.ConnectionString())[2].value);
  EXPECT_TRUE(near(GetDBServerDate()));

  // With no shared connection the call gives Null and shows one box naming the routine.
  ResetSharedConnection();
  EXPECT_TRUE(GetDBServerDate().IsNull());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.starts_with("處理程序: (GetDBServerDate)"));
}

// ShowADOErrors lists a connection's Errors in one critical box: code, description, source, SQL
// state and native error per entry, then the count. It shows nothing for an empty list or a null
// pointer.
TEST_F(ConnectionsTest, ErrorListText) {
  test::TestDatabase db(Backend::Postgres);
  auto cnn = db.Open();
  ShowADOErrors(cnn);
  ShowADOErrors(nullptr);
  EXPECT_TRUE(ui.boxes.empty()) << "an empty list shows nothing";

  EXPECT_THROW(cnn->Execute("SELECT * FROM NoSuchTable"), Failure);
  ASSERT_EQ(cnn->Errors().size(), 1u);
  const DbError& e = cnn->Errors()[0];
  ShowADOErrors(cnn);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].style, vbCritical);
  EXPECT_EQ(ui.boxes[0].text, "錯誤代號: " + std::to_string(e.number) + "\r\n   說明: " + e.description +
                                  "\r\n   來源: " + e.source + "\r\n   SQL State: 42P01\r\n   Native Error: " +
                                  std::to_string(e.nativeError) + "\r\n\r\n\r\n    ADO Error Count: 1");

  Connection failed;
  const test::PgServer server = test::TestPgServer();
  EXPECT_THROW(failed.Open("Provider=PostgreSQL;Host=" + server.host + ";Port=" + server.port +
                           ";Database=postgres;User ID=postgres;Password=Xyz-Secret9"),
               Failure);
  // Even when Open fails, the password in the string must stay out of the error text.
  EXPECT_EQ(ADOErrorsText(failed).find("Xyz-Secret9"), std::string::npos);
  EXPECT_NE(ADOErrorsText(failed).find("ADO Error Count: 1"), std::string::npos);
}

// MaskPassword replaces the value of Password, PWD or the Jet password item with ****, and leaves
// an empty value empty. SplitPassword removes that item, drops the trailing ;, and returns the raw
// value, braces included. A braced value may hold ; and a doubled }.
TEST(ConnectionStringTest, PasswordsAreMaskedOrSplitOff) {
  const std::tuple<std::string, std::string, std::string, std::string> rows[] = {
      // string, masked, without password, password
      {"Provider=PostgreSQL;Host=h;Password=pw;Database=d", "Provider=PostgreSQL;Host=h;Password=****;Database=d",
       "Provider=PostgreSQL;Host=h;Database=d", "pw"},
      {"DRIVER={PostgreSQL Unicode};PWD={a;b}}c};UID=u;", "DRIVER={PostgreSQL Unicode};PWD=****;UID=u;",
       "DRIVER={PostgreSQL Unicode};UID=u", "{a;b}}c}"},
      {"Provider=SQLite;Data Source=f;Password=", "Provider=SQLite;Data Source=f;Password=",
       "Provider=SQLite;Data Source=f", ""},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Jet OLEDB:Database Password=j",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Jet OLEDB:Database Password=****",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb", "j"},
      {"Provider=SQLite;Data Source=f", "Provider=SQLite;Data Source=f", "Provider=SQLite;Data Source=f", ""},
  };
  for (const auto& [text, masked, bare, password] : rows) {
    EXPECT_EQ(MaskPassword(text), masked);
    const PasswordSplit split = SplitPassword(text);
    EXPECT_EQ(split.connectionString, bare);
    EXPECT_EQ(split.password, password);
  }
  // The split-off password, appended as an item again, reads back as the same password.
  const std::string again = SplitPassword(std::get<0>(rows[1])).connectionString + ";PWD=" + std::get<3>(rows[1]);
  // Parsing the rebuilt string turns the doubled }} into a single }, giving {a;b}c}.
  EXPECT_EQ(ConnectionStringValue(ParseConnectionString(again), "PWD"), "{a;b}c}");
}

}  // namespace
}  // namespace backroom
