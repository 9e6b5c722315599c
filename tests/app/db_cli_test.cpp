// `backroom db init`, run as an installed program: a new store database that basADODB_InitGCNT opens.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/bytes.h"
#include "base/settings_store.h"
#include "db/connections.h"
#include "db/records.h"
#include "tests/support/cli.h"
#include "tests/support/db_fixture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_env.h"

namespace backroom {
namespace {

namespace fs = std::filesystem;
using test::CliOutcome;

// An installation folder of its own (EXE, DAT/schema, LOG), so that the default database lands there.
class DbCliTest : public test::BackroomCliTest {
 protected:
  // Copies the built program into EXE and both schema scripts into DAT/schema, then points program
  // at the copy, so every later run works inside this installation folder.
  void SetUp() override {
    BackroomCliTest::SetUp();  // the built program is there
    // Without the built program there is nothing to copy, and the copies would only add errors.
    if (HasFatalFailure()) return;
    fs::create_directories(dir / "EXE");
    fs::create_directories(dir / "LOG");
    fs::create_directories(dir / "DAT/schema");
    fs::copy_file(program, dir / "EXE/backroom");
    program = dir / "EXE/backroom";
    for (const char* name : {"store.sqlite.sql", "store.postgres.sql"})
      fs::copy_file(fs::path(BACKROOM_SOURCE_DIR) / "schema" / name, dir / ("DAT/schema/" + std::string(name)));
  }
  // Closes the shared connection that basADODB_InitGCNT opened in the test, so no later test
  // starts on it.
  void TearDown() override { ResetSharedConnection(); }

  std::string Setting(const std::string& app, const std::string& section, const std::string& key) {
    return FindSetting(app, section, key).value_or("<none>");
  }

  // The database `db init` creates when no connect string is given.
  const std::string storeFile = dir / "DAT/STORE.DB";
  // Both variables are unset for the test, so only the arguments of each run choose the database.
  test::ScopedEnv dev{"BACKROOM_DEV", std::nullopt};
  test::ScopedEnv connect{"BACKROOM_CONNECT", std::nullopt};
  // Collects any message box shown in this process; the tests that check it expect none.
  test::ScriptedUi ui;
};

TEST_F(DbCliTest, DefaultIsTheSqliteFileOfTheInstallationAndInitGcntOpensIt) {
  // Stored before the run so that init has a password of an earlier database to drop.
  SaveSetting("ID_KIT", "DBPWD", "QD", Encrypt("stale", CipherKey()));
  CliOutcome r = Backroom({"db", "init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(fs::exists(storeFile));
  EXPECT_EQ(Setting("SYS", "ID", "APID"), "QD");
  EXPECT_EQ(Setting("ID_KIT", "ADOCntStr", "QD"), "Provider=SQLite;Data Source=" + storeFile);
  EXPECT_EQ(Setting("ID_KIT", "DBPWD", "QD"), "<none>") << "a password of an earlier database is dropped";

  // Opens the database from the settings init wrote; an empty xxPARAM shows the schema ran.
  ASSERT_TRUE(basADODB_InitGCNT());
  EXPECT_EQ(gDBType, "SQLITE");
  EXPECT_EQ(basADODB_GetRecCount("SELECT * FROM xxPARAM"), 0);
  // This row marks the database: finding it after the repeated runs below proves they did not
  // recreate the file.
  gADOCnn->Execute("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/03/15')");
  ResetSharedConnection();

  // A second run, under another application ID too, leaves the database and the settings as they were.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"db", "init"}, {"db", "init", "--apid", "X1"},
        {"--connect", "Provider=SQLite;Data Source=" + storeFile, "db", "init", "--apid", "X1"}}) {
    // Each run fails with status 2 and the same message: the default, another APID, and an
    // explicit connect string naming the same file.
    r = Backroom(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "backroom: the store database " + storeFile + " exists already; it was left as it is\n");
  }
  // A refused run stores no connect string for X1 and leaves the current APID at QD.
  EXPECT_EQ(Setting("ID_KIT", "ADOCntStr", "X1"), "<none>");
  EXPECT_EQ(Setting("SYS", "ID", "APID"), "QD");
  ASSERT_TRUE(basADODB_InitGCNT());
  Recordset rs;
  // The row written before the repeated runs is still there.
  ASSERT_TRUE(QryByKeyText("xxPARAM", "ParamID", "OPDATE", rs));
  EXPECT_EQ(rs["ParamValue"].ToText(), "2024/03/15");
  EXPECT_TRUE(ui.boxes.empty());
}

// A relative Data Source is resolved against the folder the program starts in and stored as the
// absolute path.
TEST_F(DbCliTest, AConnectStringFileIsTakenFromTheCallersFolder) {
  test::TempDir caller;
  // The working folder is restored before any assertion, so a failing assertion cannot leave it
  // changed.
  const std::string before = fs::current_path();
  fs::current_path(caller.path());
  CliOutcome r = Backroom({"--connect", "Provider=SQLite;Data Source=shop.db", "db", "init", "--apid", "S1"});
  fs::current_path(before);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(caller / "shop.db"));
  EXPECT_EQ(Setting("ID_KIT", "ADOCntStr", "S1"), "Provider=SQLite;Data Source=" + caller / "shop.db");
  EXPECT_EQ(Setting("SYS", "ID", "APID"), "S1");
}

// The password must not appear in the output or in the stored connect string. It is kept encrypted
// under DBPWD and appended again when the connection opens.
TEST_F(DbCliTest, PostgresDatabaseGetsTheSchemaAndItsPasswordIsStoredApart) {
  test::TestDatabase pg(test::Backend::Postgres);
  const test::PgServer server = test::TestPgServer();
  CliOutcome r = Backroom({"db", "init", "--connect", pg.ConnectionString(), "--apid", "P1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // "=" plus the password finds it where it would stand as a connect-string value.
  EXPECT_EQ((r.out + r.err).find("=" + server.password), std::string::npos) << r.out << r.err;
  // Given a connect string, the run makes no SQLite file in the installation.
  EXPECT_FALSE(fs::exists(storeFile));

  const std::string stored = Setting("ID_KIT", "ADOCntStr", "P1");
  EXPECT_EQ(stored.find("=" + server.password), std::string::npos) << stored;
  EXPECT_EQ(stored.find("Password"), std::string::npos) << stored;
  EXPECT_EQ(Setting("ID_KIT", "DBPWD", "P1"), Encrypt(server.password, CipherKey()));
  EXPECT_EQ(Setting("SYS", "ID", "APID"), "P1");

  ASSERT_TRUE(basADODB_InitGCNT());
  EXPECT_EQ(gAPID, "P1");
  EXPECT_EQ(gDBType, "PG_SQL");
  // The stored string with the password appended: stored "Provider=...;Database=d" becomes
  // "Provider=...;Database=d;Password=pw;".
  EXPECT_EQ(gGCNT, stored + ";Password=" + server.password + ";");
  EXPECT_EQ(basADODB_GetRecCount("SELECT * FROM xxPARAM"), 0);
  gADOCnn->Execute("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('OPDATE', '2024/03/15')");
  ResetSharedConnection();

  // A second init on a database that already holds xxPARAM is refused, under a new APID too, and
  // its message does not echo the password.
  r = Backroom({"--connect", pg.ConnectionString(), "db", "init", "--apid", "P2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("holds a store already (table xxPARAM); it was left as it is"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("=" + server.password), std::string::npos) << r.err;
  EXPECT_EQ(Setting("ID_KIT", "ADOCntStr", "P2"), "<none>");
  // Opening by APID P1 shows the earlier row survived the refused run.
  ASSERT_TRUE(basADODB_InitGCNT("P1"));
  EXPECT_EQ(basADODB_GetRecCount("SELECT * FROM xxPARAM"), 1);
  EXPECT_TRUE(ui.boxes.empty());
}

// Every failure here must leave neither a database file nor settings behind.
TEST_F(DbCliTest, ABrokenOrMissingSchemaLeavesNoDatabaseAndNoSettings) {
  // The script fails half way: the file made for it goes again, so a corrected run can follow.
  const fs::path script = dir / "DAT/schema/store.sqlite.sql";
  // The first statement is valid and the second is broken, so partial work would show as an
  // existing file.
  test::WriteAll(script, "CREATE TABLE xxPARAM (RNo integer);\nCREATE TABLE broken (;\n");
  CliOutcome r = Backroom({"db", "init"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("backroom: "), std::string::npos);
  EXPECT_FALSE(fs::exists(storeFile));
  EXPECT_EQ(Setting("ID_KIT", "ADOCntStr", "QD"), "<none>");

  // With the script gone, the run stops with a message naming the missing file.
  fs::remove(script);
  r = Backroom({"db", "init"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "backroom: the schema file " + script.string() + " is missing\n");
  EXPECT_FALSE(fs::exists(storeFile));

  // On PostgreSQL the schema runs in one transaction: nothing of it stays.
  test::TestDatabase pg(test::Backend::Postgres);
  test::WriteAll(dir / "DAT/schema/store.postgres.sql", "CREATE TABLE xxPARAM (RNo integer);\nCREATE TABLE broken (;\n");
  r = Backroom({"--connect", pg.ConnectionString(), "db", "init"});
  EXPECT_EQ(r.status, 2);
  // PostgreSQL folds unquoted names to lower case, hence 'xxparam' in the lookup.
  Recordset rs = pg.Open()->Execute("SELECT COUNT(*) AS N FROM information_schema.tables WHERE table_name = 'xxparam'");
  EXPECT_EQ(rs["N"].ToNumber(), 0);
  // None of the failed runs stored an APID.
  EXPECT_EQ(Setting("SYS", "ID", "APID"), "<none>");
}

}  // namespace
}  // namespace backroom
