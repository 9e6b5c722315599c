/*
 * Sets up real databases for tests: a SQLite file inside the object's own temporary folder, or a
 * new PostgreSQL database in the cluster described by BACKROOM_TEST_PG_DIR/conninfo, each
 * optionally reached through ODBC. The ODBC routes first point ODBCSYSINI and ODBCINI at a
 * per-user driver folder that is written once per process. A PostgreSQL database is created
 * through an admin connection to the postgres database and dropped in the destructor, so each
 * TestDatabase owns one database for its lifetime.
 */
#include "tests/support/db_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "db/connection_string.h"
#include "db/sql_script.h"

namespace backroom::test {
namespace {

constexpr const char* kOdbcDriverDir = "/usr/lib/x86_64-linux-gnu/odbc";

// ODBC drivers come from a private driver file: the system entry of psqlODBC writes a log file per
// connection.
void UsePrivateOdbcDrivers() {
  // The lambda runs once per process and later calls only set the environment variables again;
  // mkdir's result is ignored, so a folder left by an earlier run is reused and its files
  // rewritten.
  static const std::string dir = [] {
    std::string d = "/tmp/backroom-odbc-" + std::to_string(::getuid());
    ::mkdir(d.c_str(), 0700);
    std::ofstream(d + "/odbcinst.ini")
        << "[PostgreSQL Unicode]\nDriver=" << kOdbcDriverDir << "/psqlodbcw.so\nDebug=0\nCommLog=0\n\n"
        << "[SQLite3]\nDriver=" << kOdbcDriverDir << "/libsqlite3odbc.so\n";
    // odbc.ini is left empty because the connection strings name their driver directly with
    // DRIVER={...} rather than through a DSN.
    std::ofstream(d + "/odbc.ini") << "";
    return d;
  }();
  ::setenv("ODBCSYSINI", dir.c_str(), 1);
  ::setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
}

// Only trailing newlines, carriage returns and spaces are removed; leading whitespace is kept.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string PgAdminConnectionString(const PgServer& pg, const std::string& database) {
  return "Provider=PostgreSQL;Host=" + pg.host + ";Port=" + pg.port + ";Database=" + database +
         ";User ID=" + pg.user + ";Password=" + pg.password;
}

}  // namespace

std::string BackendLabel(Backend backend) {
  switch (backend) {
    case Backend::Sqlite: return "Sqlite";
    case Backend::Postgres: return "Postgres";
    case Backend::OdbcPostgres: return "OdbcPostgres";
    case Backend::OdbcSqlite: return "OdbcSqlite";
  }
  return "?";
}

std::vector<Backend> NativeBackends() { return {Backend::Sqlite, Backend::Postgres}; }
std::vector<Backend> AllBackends() {
  return {Backend::Sqlite, Backend::Postgres, Backend::OdbcPostgres, Backend::OdbcSqlite};
}

PgServer TestPgServer() {
  const char* dir = std::getenv("BACKROOM_TEST_PG_DIR");
  std::ifstream in(std::string(dir ? dir : "") + "/conninfo");
  std::string conninfo;
  std::getline(in, conninfo);
  if (conninfo.empty()) {
    ADD_FAILURE() << "no PostgreSQL cluster: run through ctest, or start tests/support/pg_cluster.sh and set "
                     "BACKROOM_TEST_PG_DIR";
    return {};
  }
  PgServer pg;
  std::istringstream words(conninfo);
  // conninfo is split on whitespace into key=value words, e.g. "host=/tmp port=5433" gives host
  // "/tmp" and port "5433". Unknown keys are ignored, and a word without '=' becomes both key and
  // value because npos + 1 wraps to 0.
  for (std::string word; words >> word;) {
    auto eq = word.find('=');
    const std::string key = word.substr(0, eq), value = Trimmed(word.substr(eq + 1));
    if (key == "host") pg.host = value;
    if (key == "port") pg.port = value;
    if (key == "user") pg.user = value;
    if (key == "password") pg.password = value;
  }
  return pg;
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend) {
  // Shared by every instance so databases made by one process get distinct names, e.g. pid 4242
  // gives t_4242_0, then t_4242_1.
  static std::atomic<int> counter{0};
  switch (backend) {
    case Backend::Sqlite:
      connectionString_ = "Provider=SQLite;Data Source=" + dir_ / "store.db";
      break;
    case Backend::OdbcSqlite:
      UsePrivateOdbcDrivers();
      connectionString_ = "Provider=MSDASQL;DRIVER={SQLite3};DATABASE=" + dir_ / "store.db";
      break;
    case Backend::Postgres:
    case Backend::OdbcPostgres: {
      if (backend == Backend::OdbcPostgres) UsePrivateOdbcDrivers();
      const PgServer pg = TestPgServer();
      databaseName_ = "t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
      Connection admin;
      admin.Open(PgAdminConnectionString(pg, "postgres"));
      // Copying template0 with UTF8 encoding gives an empty database that does not depend on the
      // cluster's default encoding or on anything added to template1.
      admin.Execute("CREATE DATABASE " + databaseName_ + " TEMPLATE template0 ENCODING 'UTF8'");
      connectionString_ =
          backend == Backend::Postgres
              ? PgAdminConnectionString(pg, databaseName_)
              : "Provider=MSDASQL;DRIVER={PostgreSQL Unicode};SERVER=" + pg.host + ";PORT=" + pg.port +
                    ";DATABASE=" + databaseName_ + ";UID=" + pg.user + ";PWD=" + pg.password;
      break;
    }
  }
}

TestDatabase::~TestDatabase() {
  // Only the PostgreSQL backends set a database name; a SQLite file goes away with dir_.
  if (databaseName_.empty()) return;
  // Errors are swallowed so the destructor never throws, and WITH (FORCE) drops the database even
  // while connections from Open are still held.
  try {
    Connection admin;
    admin.Open(PgAdminConnectionString(TestPgServer(), "postgres"));
    admin.Execute("DROP DATABASE IF EXISTS " + databaseName_ + " WITH (FORCE)");
  } catch (...) {
  }
}

// Every call opens a separate connection owned by the returned pointer; nothing is cached between
// calls.
ConnectionPtr TestDatabase::Open() const {
  auto cnn = std::make_shared<Connection>();
  cnn->Open(connectionString_);
  return cnn;
}

// The connection opened here lives only until the script has run.
void TestDatabase::RunScript(const std::string& path) const { RunSqlScript(*Open(), path); }

void TestDatabase::CreateStoreSchema() const {
  const bool pg = backend_ == Backend::Postgres || backend_ == Backend::OdbcPostgres;
  RunScript(std::string(BACKROOM_SOURCE_DIR) + (pg ? "/schema/store.postgres.sql" : "/schema/store.sqlite.sql"));
}

}  // namespace backroom::test
