#pragma once
// One Connection/Recordset API over the database backends (sqlite, postgres, odbc), chosen by the
// Provider of the connection string. A Recordset is forward-only; its fields are found by name without
// regard to case and report the ADO type numbers that the module set's rules are written in.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace backroom {

// ADO field type numbers.
enum AdoType : int {
  adEmpty = 0, adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6, adDate = 7,
  adBSTR = 8, adBoolean = 11, adDecimal = 14, adTinyInt = 16, adUnsignedTinyInt = 17,
  adUnsignedSmallInt = 18, adUnsignedInt = 19, adBigInt = 20, adUnsignedBigInt = 21, adGUID = 72,
  adBinary = 128, adChar = 129, adWChar = 130, adNumeric = 131, adDBDate = 133, adDBTime = 134,
  adDBTimeStamp = 135, adVarChar = 200, adLongVarChar = 201, adVarWChar = 202, adLongVarWChar = 203,
  adVarBinary = 204, adLongVarBinary = 205,
};

// Error numbers of the database layer, as the ADO providers report them.
enum DbErrorNumber : long {
  kDbErrCommand = -2147217900,  // the statement failed (0x80040E14)
  kDbErrConnect = -2147467259,  // the connection failed (0x80004005)
  kDbErrNoField = 3265,         // no field of that name
  kDbErrClosed = 3704,          // the object is closed
};

struct Column {
  std::string name;
  int adoType = adVarWChar;
};

// One entry of a connection's error list.
struct DbError {
  long number = 0;
  std::string description;
  std::string source;
  std::string sqlState;
  long nativeError = 0;
};

namespace db {
class DbFailure;
class Cursor;
class Session;
class PreparedStatement;
}  // namespace db

class Recordset {
 public:
  Recordset();
  explicit Recordset(std::unique_ptr<db::Cursor> cursor);
  Recordset(Recordset&&) noexcept;
  Recordset& operator=(Recordset&&) noexcept;
  ~Recordset();

  bool IsOpen() const { return cursor_ != nullptr; }
  // True past the last row (and for a closed recordset).
  bool AtEnd() const { return atEnd_; }
  void MoveNext();
  void Close();

  size_t FieldCount() const { return columns_.size(); }
  const Column& FieldInfo(size_t index) const { return columns_.at(index); }
  std::optional<size_t> FindField(std::string_view name) const;
  // The current row's value; raises a Failure at the end or for a name that is not there.
  const Value& Field(size_t index) const;
  const Value& Field(std::string_view name) const;
  const Value& operator[](std::string_view name) const { return Field(name); }

 private:
  void Fetch();
  std::unique_ptr<db::Cursor> cursor_;
  std::vector<Column> columns_;
  std::vector<Value> row_;
  bool atEnd_ = true;
};

// A statement prepared once and run many times with "?" parameters.
class Statement {
 public:
  explicit Statement(std::unique_ptr<db::PreparedStatement> prepared);
  Statement(Statement&&) noexcept;
  ~Statement();
  // Runs the statement; a statement without result columns gives a closed recordset.
  Recordset Query(const std::vector<Value>& params, long* recordsAffected = nullptr);
  long Execute(const std::vector<Value>& params);

 private:
  std::unique_ptr<db::PreparedStatement> prepared_;
};

// One parameter of a stored-procedure call: an input carries its value; an output receives one, of
// the kind (integer or text) that its value has on the way in.
struct ProcedureParam {
  Value value;
  bool output = false;
};

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the database that the connection string names (its Provider picks the backend).
  // Raises a Failure (and fills Errors()) when it cannot; a password never appears in the description.
  void Open(const std::string& connectionString, int connectTimeoutSeconds = 15,
            int commandTimeoutSeconds = 0);
  bool IsOpen() const { return session_ != nullptr; }
  void Close();

  // Runs one statement. Rows come back as an open recordset; any other statement gives a closed one
  // and, when asked, the number of rows it touched. Raises a Failure (and fills Errors()) on error.
  Recordset Execute(const std::string& sql, long* recordsAffected = nullptr);
  // The same with "?" parameters, bound as values (never pasted into the text).
  Recordset Execute(const std::string& sql, const std::vector<Value>& params,
                    long* recordsAffected = nullptr);
  Statement Prepare(const std::string& sql);
  // Runs an ODBC call escape ("{? = call NAME(?, ?)}"), one "?" per parameter in order, and reads the
  // outputs back into params. Only the odbc backend has stored procedures; the others raise.
  void CallProcedureWithOutputs(const std::string& call, std::vector<ProcedureParam>& params);
  // Appends rows to a table through the database's bulk path (COPY on PostgreSQL): all go in or,
  // on error, none. False when the database has no such path. The table and column names must be
  // plain names: they are written into the statement.
  bool CopyRows(const std::string& table, const std::vector<std::string>& columns, const std::vector<Value>& values);

  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();

  // The connection string as given to Open and its provider name ("SQLite", "PostgreSQL", "MSDASQL", …).
  const std::string& ConnectionString() const { return connectionString_; }
  const std::string& Provider() const { return provider_; }
  // "sqlite", "postgres" or "odbc"; "" when closed.
  std::string BackendName() const;
  int CommandTimeout() const { return commandTimeout_; }
  // The errors of the last failing call.
  const std::vector<DbError>& Errors() const { return errors_; }

 private:
  template <class F>
  auto Guarded(F&& body) -> decltype(body());
  void RecordErrors(const db::DbFailure& failure, const std::string& source);
  db::Session& Session();
  std::unique_ptr<db::Session> session_;
  std::string connectionString_;
  std::string provider_;
  int commandTimeout_ = 0;
  std::vector<DbError> errors_;
};

using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace backroom
