#pragma once
// Real databases for tests: a fresh SQLite file, a fresh database in the test run's PostgreSQL
// cluster, and the same two reached through ODBC (psqlODBC, SQLite ODBC driver).
#include <string>
#include <vector>

#include "db/connection.h"
#include "tests/support/temp_env.h"

namespace backroom::test {

enum class Backend { Sqlite, Postgres, OdbcPostgres, OdbcSqlite };

std::string BackendLabel(Backend backend);
// For INSTANTIATE_TEST_SUITE_P: SQLite and PostgreSQL, the pair every database test runs on.
std::vector<Backend> NativeBackends();
// The native pair and both ODBC routes.
std::vector<Backend> AllBackends();

// An empty database of the given kind for one test, removed (dropped) at the end.
class TestDatabase {
 public:
  explicit TestDatabase(Backend backend);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  Backend backend() const { return backend_; }
  const std::string& ConnectionString() const { return connectionString_; }
  // A new open connection to the database.
  ConnectionPtr Open() const;
  // Runs every statement of an SQL script (statements end with ";" at a line end; PostgreSQL
  // function bodies between $$ are kept whole).
  void RunScript(const std::string& path) const;
  // Creates the store tables of the shipped schema for this kind of database.
  void CreateStoreSchema() const;

 private:
  Backend backend_;
  TempDir dir_;
  std::string databaseName_;  // PostgreSQL
  std::string connectionString_;
};

// libpq-style settings of the test run's cluster (host, port, user, password); fails the test when
// the cluster is not running.
struct PgServer {
  std::string host, port, user, password;
};
PgServer TestPgServer();

}  // namespace backroom::test
