#pragma once
// What a database backend provides to the Connection: sessions, cursors and prepared statements.
// The backends (sqlite, postgres, odbc) are the only code that includes a database client header.
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "db/connection.h"

namespace backroom::db {

// A failure of the database itself: the Connection records it in its error list and raises it.
class DbFailure : public Failure {
 public:
  DbFailure(long number, const std::string& description, std::string sqlState = "", long native = 0)
      : Failure(number, description), sqlState(std::move(sqlState)), nativeError(native) {}
  std::string sqlState;
  long nativeError;
  // Every diagnostic record when the database gave several (ODBC); the first is the one above.
  std::vector<DbError> records;
};

class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual const std::vector<Column>& Columns() const = 0;
  // Fills row with the next row's values; false past the last row.
  virtual bool Fetch(std::vector<Value>& row) = 0;
};

class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  // A cursor when the statement has result columns, else nullptr (affected rows reported).
  virtual std::unique_ptr<Cursor> Run(const std::vector<Value>& params, long* affected) = 0;
};

class Session {
 public:
  virtual ~Session() = default;
  virtual std::unique_ptr<Cursor> Execute(const std::string& sql, const std::vector<Value>& params,
                                          long* affected) = 0;
  virtual std::unique_ptr<PreparedStatement> Prepare(const std::string& sql) = 0;
  virtual void SetCommandTimeout(int seconds) = 0;
  // Stored procedures exist behind ODBC only.
  virtual void CallProcedure(const std::string&, std::vector<ProcedureParam>&) {
    throw DbFailure(kDbErrCommand, "This database has no stored procedures: call them through ODBC.");
  }
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual std::string Name() const = 0;
  // Appends rows (values row after row, columns.size() to a row) through the database's bulk path;
  // false when it has none. All rows go in or, on error, none.
  virtual bool CopyRows(const std::string&, const std::vector<std::string>&, const std::vector<Value>&) {
    return false;
  }
};

// Each raises a DbFailure with the backend's own message when the database cannot be opened.
std::unique_ptr<Session> OpenSqlite(const std::string& file, int connectTimeoutSeconds);
// conninfo in libpq's key=value form.
std::unique_ptr<Session> OpenPostgres(const std::string& conninfo, int connectTimeoutSeconds);
// An ODBC connection string (DRIVER={…};… or DSN=…;…).
std::unique_ptr<Session> OpenOdbc(const std::string& connectionString, int connectTimeoutSeconds);

}  // namespace backroom::db
