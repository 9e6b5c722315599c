// The odbc backend: any ODBC source through unixODBC (psqlODBC, FreeTDS, the SQLite and Access
// drivers). The narrow API carries UTF-8 both ways with the drivers we use.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <memory>

#include "db/backend/backend.h"

namespace backroom::db {
namespace {

// Collects every diagnostic record on the handle, each tagged with the given error number, in the
// driver's order; the caller decides which one describes the failure.
std::vector<DbError> Diagnostics(long number, SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<DbError> records;
  // Records are numbered from 1, and SQLGetDiagRec stops succeeding past the last one, which ends
  // the loop; a handle with no records gives an empty vector.
  for (SQLSMALLINT i = 1;; ++i) {
    // Six bytes hold the five-character SQLSTATE and its terminating NUL.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string message(512, '\0');
    SQLRETURN r = SQLGetDiagRec(handleType, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                                static_cast<SQLSMALLINT>(message.size()), &length);
    if (!SQL_SUCCEEDED(r)) break;
    // A message longer than the buffer comes back truncated, with length giving its full size: a
    // 700-byte message first reports 700 against 512 bytes, so the buffer grows to 701 and the
    // same record is read again.
    if (length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<size_t>(length) + 1, '\0');
      SQLGetDiagRec(handleType, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                    static_cast<SQLSMALLINT>(message.size()), &length);
    }
    // Cuts the string to the reported length, dropping the NULs left over from the buffer.
    message.resize(static_cast<size_t>(length));
    while (!message.empty() && message.back() == '\n') message.pop_back();
    records.push_back({number, message, "", reinterpret_cast<const char*>(state), static_cast<long>(native)});
  }
  return records;
}

// The failure of a call on the handle: the first diagnostic record describes it, all are kept.
DbFailure Failed(long number, SQLSMALLINT handleType, SQLHANDLE handle) {
  auto records = Diagnostics(number, handleType, handle);
  // Keeps the raise meaningful when the driver gave nothing to describe the failure.
  if (records.empty()) return DbFailure(number, "The ODBC driver failed without a diagnostic record.");
  // The first record supplies the message, state and native code that the Connection shows; the
  // full list travels in records.
  DbFailure failure(number, records.front().description, records.front().sqlState, records.front().nativeError);
  failure.records = std::move(records);
  return failure;
}

// SQL_NO_DATA is not a failure: an UPDATE that touches no row returns it.
void Check(SQLRETURN r, SQLSMALLINT handleType, SQLHANDLE handle, long number = kDbErrCommand) {
  // SQL_SUCCESS_WITH_INFO also passes, since SQL_SUCCEEDED accepts it, so warnings never raise.
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) throw Failed(number, handleType, handle);
}

// Owns the environment and connection handles; sessions, statements and cursors share it through
// shared_ptr, so the connection stays open until its last holder is gone.
class OdbcConnection {
 public:
  OdbcConnection() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      throw DbFailure(kDbErrConnect, "The ODBC environment cannot be created.");
    // The ODBC 3 behaviour must be set on the environment before a connection handle is allocated
    // from it.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // When the connection handle fails, the destructor will not run for a throwing constructor, so
    // the environment is freed here by hand.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
      SQLFreeHandle(SQL_HANDLE_ENV, env_);
      throw DbFailure(kDbErrConnect, "The ODBC connection cannot be created.");
    }
  }
  // Frees in reverse order of creation: disconnect, then the connection handle, then the
  // environment.
  ~OdbcConnection() {
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  void Connect(const std::string& connectionString, int timeoutSeconds) {
    // Zero or a negative timeout leaves the driver's own login timeout in place.
    if (timeoutSeconds > 0)
      SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(timeoutSeconds)), 0);
    // A copy, because SQLDriverConnect takes a non-const buffer.
    std::string text = connectionString;
    Check(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc_, kDbErrConnect);
    // Set only after a successful connect, so the destructor never disconnects a handle that was
    // never connected.
    connected_ = true;
  }
  SQLHDBC dbc() const { return dbc_; }
  int queryTimeout = 0;

 private:
  SQLHENV env_ = SQL_NULL_HANDLE;
  SQLHDBC dbc_ = SQL_NULL_HANDLE;
  bool connected_ = false;
};

// A statement handle. generation counts executions, so that a cursor of an earlier run of a prepared
// statement knows that its rows are gone.
struct StmtHandle {
  explicit StmtHandle(std::shared_ptr<OdbcConnection> c) : conn(std::move(c)) {
    // The query timeout is read when the handle is allocated, so SetCommandTimeout affects only
    // statements created afterwards; a prepared statement keeps the timeout it was prepared with.
    Check(SQLAllocHandle(SQL_HANDLE_STMT, conn->dbc(), &h), SQL_HANDLE_DBC, conn->dbc());
    if (conn->queryTimeout <= 0) return;
    const SQLRETURN r =
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(conn->queryTimeout)), 0);
    if (!SQL_SUCCEEDED(r)) {
      // The diagnostics live on the statement handle, so they are read before the handle is freed;
      // the destructor does not run for a throwing constructor.
      DbFailure failure = Failed(kDbErrCommand, SQL_HANDLE_STMT, h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      throw failure;
    }
  }
  ~StmtHandle() {
    // Closing first: psqlODBC leaks the state of a failed prepared statement freed without it.
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
  StmtHandle(const StmtHandle&) = delete;
  StmtHandle& operator=(const StmtHandle&) = delete;
  void Verify(SQLRETURN r) const { Check(r, SQL_HANDLE_STMT, h); }

  std::shared_ptr<OdbcConnection> conn;
  SQLHSTMT h = SQL_NULL_HANDLE;
  // Raised by each Run of a prepared statement; a cursor compares it with the value it was created
  // under.
  long generation = 0;
};

// Maps the SQL type a driver reports to the column type code that Column carries; any type not
// listed, texts included, reports as adVarWChar.
int AdoTypeOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_INTEGER: return adInteger;
    case SQL_SMALLINT: return adSmallInt;
    case SQL_TINYINT: return adUnsignedTinyInt;
    case SQL_BIGINT: return adBigInt;
    case SQL_DOUBLE:
    case SQL_FLOAT: return adDouble;
    case SQL_REAL: return adSingle;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return adNumeric;
    case SQL_BIT: return adBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return adDBTimeStamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return adLongVarBinary;
    default: return adVarWChar;
  }
}

// The whole of a column's value, in chunks (long texts and binaries exceed any one buffer).
// nullopt for NULL.
std::optional<std::string> GetChunks(const StmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT cType) {
  std::string out;
  char buf[4096];
  // With SQL_C_CHAR the driver writes at most 4095 bytes and a NUL; binary chunks fill all 4096.
  // For a 5000-byte text, the first call reports 5000 and 4095 bytes are kept, and the second
  // reports the remaining 905, which fit, so the loop ends with 5000 bytes.
  const SQLLEN room = sizeof buf - (cType == SQL_C_CHAR ? 1 : 0);  // the driver ends each text chunk with NUL
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN r = SQLGetData(stmt.h, column, cType, buf, sizeof buf, &indicator);
    // SQL_NO_DATA follows the last chunk when the driver never gave a total (SQL_NO_TOTAL), ending
    // the loop after chunks of full room.
    if (r == SQL_NO_DATA) break;
    stmt.Verify(r);
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // A truncated chunk returns SQL_SUCCESS_WITH_INFO, which Verify lets through, so only the
    // indicator tells a partial chunk from the last one.
    const bool whole = indicator != SQL_NO_TOTAL && indicator <= room;
    out.append(buf, static_cast<size_t>(whole ? indicator : room));
    if (whole) break;
  }
  return out;
}

template <class T>
std::optional<T> GetFixed(const StmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT cType) {
  // Value-initialised, so a NULL leaves no garbage behind even though nullopt is returned.
  T value{};
  SQLLEN indicator = 0;
  stmt.Verify(SQLGetData(stmt.h, column, cType, &value, sizeof value, &indicator));
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  return value;
}

// A date the DateTime cannot hold (year 0, beyond 9999) stays as its text.
Value DateValue(int year, int month, int day, int hour, int minute, int second) {
  // Make rejects out-of-range parts, so such values fall through to a text like "0000-01-01
  // 00:00:00".
  if (auto date = DateTime::Make(year, month, day, hour, minute, second)) return Value(*date);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return Value(text);
}

Value ReadColumn(const StmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT: {
      // All integer widths are fetched as a signed 64-bit value, so one path serves them and none
      // is narrowed.
      auto n = GetFixed<int64_t>(stmt, column, SQL_C_SBIGINT);
      return n ? Value(*n) : Value();
    }
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL: {
      auto d = GetFixed<double>(stmt, column, SQL_C_DOUBLE);
      return d ? Value(*d) : Value();
    }
    case SQL_BIT: {
      // Any nonzero bit byte reads as True.
      auto b = GetFixed<unsigned char>(stmt, column, SQL_C_BIT);
      return b ? Value(*b != 0) : Value();
    }
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
      // Dates and timestamps share the timestamp struct; a date-only column gets 00:00:00, which
      // DateTime::ToText prints as a date alone.
      auto t = GetFixed<SQL_TIMESTAMP_STRUCT>(stmt, column, SQL_C_TYPE_TIMESTAMP);
      return t ? DateValue(t->year, t->month, t->day, t->hour, t->minute, t->second) : Value();
    }
    case SQL_TYPE_TIME:
    case SQL_TIME: {
      auto t = GetFixed<SQL_TIME_STRUCT>(stmt, column, SQL_C_TYPE_TIME);
      // A time of day sits on 1899/12/30, the DateTime zero date, so only its time part is set.
      return t ? DateValue(1899, 12, 30, t->hour, t->minute, t->second) : Value();
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
      auto bytes = GetChunks(stmt, column, SQL_C_BINARY);
      return bytes ? Value(Bytes(bytes->begin(), bytes->end())) : Value();
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
      // Read as text: the driver's own digits, without SQL_NUMERIC_STRUCT's scale rules.
      auto text = GetChunks(stmt, column, SQL_C_CHAR);
      if (!text) return Value();
      double d = 0;
      // Text that from_chars cannot read as a leading number (a leading '+', for instance) stays
      // as the driver's text.
      if (std::from_chars(text->data(), text->data() + text->size(), d).ec == std::errc()) return Value(d);
      return Value(*text);
    }
    default: {
      auto text = GetChunks(stmt, column, SQL_C_CHAR);
      return text ? Value(*text) : Value();
    }
  }
}

class OdbcCursor final : public Cursor {
 public:
  // Records the statement's generation at creation; a later Run of the same prepared statement
  // changes it.
  explicit OdbcCursor(std::shared_ptr<StmtHandle> stmt) : stmt_(std::move(stmt)), generation_(stmt_->generation) {
    SQLSMALLINT count = 0;
    stmt_->Verify(SQLNumResultCols(stmt_->h, &count));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
      std::string name(256, '\0');
      SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      // Names longer than 255 bytes are read a second time into a buffer sized from the reported
      // length plus its NUL.
      for (int attempt = 0; attempt < 2; ++attempt) {
        stmt_->Verify(SQLDescribeCol(stmt_->h, i, reinterpret_cast<SQLCHAR*>(name.data()),
                                    static_cast<SQLSMALLINT>(name.size()), &length, &type, &size, &digits, &nullable));
        if (length < static_cast<SQLSMALLINT>(name.size())) break;
        name.assign(static_cast<size_t>(length) + 1, '\0');
      }
      name.resize(static_cast<size_t>(length));
      columns_.push_back({name, AdoTypeOf(type)});
      types_.push_back(type);
    }
  }
  const std::vector<Column>& Columns() const override { return columns_; }
  bool Fetch(std::vector<Value>& row) override {
    // A cursor from an earlier Run reads as finished instead of fetching rows that belong to the
    // newer execution.
    if (done_ || stmt_->generation != generation_) return false;
    const SQLRETURN r = SQLFetch(stmt_->h);
    if (r == SQL_NO_DATA) {
      done_ = true;
      // Closes the result set once it is exhausted, so the handle is free for the next execution.
      SQLFreeStmt(stmt_->h, SQL_CLOSE);
      return false;
    }
    stmt_->Verify(r);
    // The row is replaced only after a successful fetch; on false the caller's row keeps its
    // earlier values.
    row.clear();
    // Columns are read in ascending order, as SQLGetData requires of drivers that do not allow any
    // order.
    for (size_t i = 0; i < types_.size(); ++i)
      row.push_back(ReadColumn(*stmt_, static_cast<SQLUSMALLINT>(i + 1), types_[i]));
    return true;
  }

 private:
  std::shared_ptr<StmtHandle> stmt_;
  long generation_;
  std::vector<Column> columns_;
  std::vector<SQLSMALLINT> types_;
  bool done_ = false;
};

// Values bound to "?" markers; the buffers live until the statement has run.
class BoundParams {
 public:
  // Positions marked in skip (the outputs of a procedure call) are left for the caller to bind.
  BoundParams(const StmtHandle& stmt, const std::vector<Value>& params, const std::vector<bool>& skip = {})
      : slots_(params.size()) {
    // slots_ is sized once and never resized, so the addresses handed to SQLBindParameter stay
    // valid for as long as this object lives.
    for (size_t i = 0; i < params.size(); ++i) {
      // Skipped positions get no input binding, leaving them for the caller's output bindings.
      if (i < skip.size() && skip[i]) continue;
      const Value& v = params[i];
      Slot& s = slots_[i];
      SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
      SQLULEN size = 1;
      SQLPOINTER data = nullptr;
      SQLLEN length = 0;
      // NULL binds as a VARCHAR with no data and the NULL indicator.
      if (v.IsNull()) {
        s.indicator = SQL_NULL_DATA;
      } else if (auto n = v.If<int64_t>()) {
        s.integer = *n;
        // 19 is the digit count of the largest 64-bit integer, used as the column size.
        cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, size = 19, data = &s.integer;
      } else if (auto d = v.If<double>()) {
        s.number = *d;
        // 15 is the significant-digit precision that NumberToText also uses for doubles.
        cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, size = 15, data = &s.number;
      } else if (auto b = v.If<bool>()) {
        s.bit = *b ? 1 : 0;
        cType = SQL_C_BIT, sqlType = SQL_BIT, data = &s.bit;
      } else if (auto date = v.If<DateTime>()) {
        s.stamp = {static_cast<SQLSMALLINT>(date->Year()), static_cast<SQLUSMALLINT>(date->Month()),
                   static_cast<SQLUSMALLINT>(date->Day()), static_cast<SQLUSMALLINT>(date->Hour()),
                   static_cast<SQLUSMALLINT>(date->Minute()), static_cast<SQLUSMALLINT>(date->Second()), 0};
        // 19 is the length of "yyyy-mm-dd hh:mm:ss"; fractions of a second are always zero.
        cType = SQL_C_TYPE_TIMESTAMP, sqlType = SQL_TYPE_TIMESTAMP, size = 19, data = &s.stamp;
      } else {
        // Every other kind has been handled above, so here the value holds either text or bytes.
        const bool binary = v.If<Bytes>() != nullptr;
        if (binary) s.text.assign(v.If<Bytes>()->begin(), v.If<Bytes>()->end());
        else s.text = *v.If<std::string>();
        cType = binary ? SQL_C_BINARY : SQL_C_CHAR;
        sqlType = binary ? SQL_VARBINARY : SQL_VARCHAR;
        // The column size must be at least 1, so an empty text binds with size 1, length 0 and
        // indicator 0: an empty string, not NULL.
        size = std::max<SQLULEN>(s.text.size(), 1);
        data = s.text.data();
        length = static_cast<SQLLEN>(s.text.size());
        s.indicator = length;
      }
      stmt.Verify(SQLBindParameter(stmt.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, 0,
                                  data, length, &s.indicator));
    }
  }

 private:
  // One slot per position holds a buffer of each kind; only the one that matches the value is
  // bound.
  struct Slot {
    int64_t integer = 0;
    double number = 0;
    unsigned char bit = 0;
    SQL_TIMESTAMP_STRUCT stamp{};
    std::string text;
    SQLLEN indicator = 0;
  };
  std::vector<Slot> slots_;
};

// After a statement ran: a cursor when it has result columns, else the count of rows it touched.
std::unique_ptr<Cursor> Outcome(const std::shared_ptr<StmtHandle>& stmt, SQLRETURN executed, long* affected) {
  // Verify lets SQL_NO_DATA through, which means the statement ran without producing a result set.
  stmt->Verify(executed);
  SQLSMALLINT columns = 0;
  // Result columns are asked for only when the statement may have produced rows.
  if (executed != SQL_NO_DATA) stmt->Verify(SQLNumResultCols(stmt->h, &columns));
  if (columns > 0) {
    // -1 marks that the statement returned rows rather than changing them.
    if (affected) *affected = -1;
    return std::make_unique<OdbcCursor>(stmt);
  }
  if (affected) {
    SQLLEN count = 0;
    // SQL_NO_DATA, such as an UPDATE that matched nothing, counts as zero rows.
    if (executed == SQL_NO_DATA) count = 0;
    else stmt->Verify(SQLRowCount(stmt->h, &count));
    *affected = static_cast<long>(count);
  }
  return nullptr;
}

class OdbcPrepared final : public PreparedStatement {
 public:
  OdbcPrepared(std::shared_ptr<OdbcConnection> conn, const std::string& sql)
      : stmt_(std::make_shared<StmtHandle>(std::move(conn))) {
    std::string text = sql;
    stmt_->Verify(SQLPrepare(stmt_->h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
  }
  // The StmtHandle, with its prepared text and its timeout, is reused by every Run.
  std::unique_ptr<Cursor> Run(const std::vector<Value>& params, long* affected) override {
    // Ends the rows of the previous run, whose cursor then reads as finished.
    SQLFreeStmt(stmt_->h, SQL_CLOSE);
    // The previous Run's bound buffers were destroyed with its BoundParams, so their bindings are
    // cleared before new ones are made.
    SQLFreeStmt(stmt_->h, SQL_RESET_PARAMS);
    // Raised before executing, so a cursor kept from the previous run stops even if this execution
    // fails.
    ++stmt_->generation;
    BoundParams bound(*stmt_, params);
    // bound lives until this full expression ends, so its buffers outlast SQLExecute and the
    // reading of the row count.
    return Outcome(stmt_, SQLExecute(stmt_->h), affected);
  }

 private:
  std::shared_ptr<StmtHandle> stmt_;
};

class OdbcSession final : public Session {
 public:
  explicit OdbcSession(std::shared_ptr<OdbcConnection> conn) : conn_(std::move(conn)) {}

  std::unique_ptr<Cursor> Execute(const std::string& sql, const std::vector<Value>& params, long* affected) override {
    // A fresh handle for each call: a returned cursor keeps it alive, and otherwise it is freed on
    // return.
    auto stmt = std::make_shared<StmtHandle>(conn_);
    std::string text = sql;
    // Without parameters the text is executed directly; with them it is prepared so that its
    // markers can be bound.
    if (params.empty())
      return Outcome(stmt, SQLExecDirect(stmt->h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS), affected);
    stmt->Verify(SQLPrepare(stmt->h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    BoundParams bound(*stmt, params);
    return Outcome(stmt, SQLExecute(stmt->h), affected);
  }

  std::unique_ptr<PreparedStatement> Prepare(const std::string& sql) override {
    return std::make_unique<OdbcPrepared>(conn_, sql);
  }

  // Negative values become 0, which new handles take as "no timeout set".
  void SetCommandTimeout(int seconds) override { conn_->queryTimeout = std::max(seconds, 0); }

  void CallProcedure(const std::string& call, std::vector<ProcedureParam>& params) override {
    auto stmt = std::make_shared<StmtHandle>(conn_);
    std::string text = call;
    stmt->Verify(SQLPrepare(stmt->h, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    std::vector<Value> inputs;
    std::vector<bool> outputs;
    for (const ProcedureParam& p : params) {
      // Outputs are bound as NULL inputs and marked for skipping, so BoundParams leaves their
      // positions free for the bindings below.
      inputs.push_back(p.output ? Value() : p.value);
      outputs.push_back(p.output);
    }
    BoundParams bound(*stmt, inputs, outputs);
    struct OutSlot {
      int64_t integer = 0;
      std::string text;
      SQLLEN indicator = 0;
    };
    std::vector<OutSlot> slots(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      if (!params[i].output) continue;
      OutSlot& s = slots[i];
      const auto position = static_cast<SQLUSMALLINT>(i + 1);
      // The kind of the parameter's current value chooses its output buffer: an integer gets a
      // 64-bit slot, and anything else gets a text buffer.
      if (params[i].value.If<int64_t>()) {
        stmt->Verify(SQLBindParameter(stmt->h, position, SQL_PARAM_OUTPUT, SQL_C_SBIGINT, SQL_INTEGER, 10, 0,
                                      &s.integer, 0, &s.indicator));
      } else {
        // 4000 characters and the NUL the driver appends.
        s.text.assign(4001, '\0');
        stmt->Verify(SQLBindParameter(stmt->h, position, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 4000, 0,
                                      s.text.data(), static_cast<SQLLEN>(s.text.size()), &s.indicator));
      }
    }
    const SQLRETURN executed = SQLExecute(stmt->h);
    stmt->Verify(executed);
    // Servers send output values after every result of the call: drain them first.
    if (executed != SQL_NO_DATA) {
      SQLRETURN more;
      while (SQL_SUCCEEDED(more = SQLMoreResults(stmt->h))) {
      }
      stmt->Verify(more);
    }
    for (size_t i = 0; i < params.size(); ++i) {
      if (!params[i].output) continue;
      const OutSlot& s = slots[i];
      // Each output becomes NULL, an integer, or the text up to its first NUL, according to the
      // buffer it was bound to.
      if (s.indicator == SQL_NULL_DATA) params[i].value = Value();
      else if (params[i].value.If<int64_t>()) params[i].value = Value(s.integer);
      else params[i].value = Value(std::string(s.text.c_str()));  // the driver ends it with NUL
    }
  }

  // A transaction is the stretch with autocommit off, from Begin until Commit or Rollback.
  void Begin() override { SetAutocommit(false); }
  void Commit() override { End(SQL_COMMIT); }
  void Rollback() override { End(SQL_ROLLBACK); }
  std::string Name() const override { return "odbc"; }

 private:
  void SetAutocommit(bool on) {
    Check(SQLSetConnectAttr(conn_->dbc(), SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                            0),
          SQL_HANDLE_DBC, conn_->dbc());
  }
  void End(SQLSMALLINT how) {
    Check(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc(), how), SQL_HANDLE_DBC, conn_->dbc());
    // Autocommit is turned back on after every commit or rollback, so statements outside Begin
    // commit one by one.
    SetAutocommit(true);
  }
  std::shared_ptr<OdbcConnection> conn_;
};

}  // namespace

std::unique_ptr<Session> OpenOdbc(const std::string& connectionString, int connectTimeoutSeconds) {
  // The session holds the only reference at first; statements and cursors add their own as they
  // are made.
  auto conn = std::make_shared<OdbcConnection>();
  conn->Connect(connectionString, connectTimeoutSeconds);
  return std::make_unique<OdbcSession>(std::move(conn));
}

}  // namespace backroom::db
