// The sqlite backend: the embedded default store database.
#include <sqlite3.h>

#include <chrono>
#include <cstring>

#include "base/chars.h"
#include "base/text_compare.h"
#include "db/backend/backend.h"

namespace backroom::db {
namespace {

using Clock = std::chrono::steady_clock;

// Throws the connection's current message and extended result code; with no handle, as when
// opening ran out of memory, the message is fixed and the code is 0.
[[noreturn]] void RaiseSqlite(sqlite3* db, long number = kDbErrCommand) {
  throw DbFailure(number, db ? sqlite3_errmsg(db) : "out of memory", "", db ? sqlite3_extended_errcode(db) : 0);
}

// Declared column type → ADO type, by SQLite's own affinity rules plus dates and Booleans.
int AdoTypeOfDeclared(const char* declared, int storageClass) {
  // A declared type wins over the stored value. The tests are substring matches on the upper-cased
  // name, and their order decides overlaps: "BOOLEAN" is caught before the INT test, "DATETIME" by
  // the DATE test, "BIGINT" gives adBigInt while "INTEGER" and "POINT" give adInteger,
  // "VARCHAR(20)" gives adVarWChar, and "DECIMAL(10,2)" falls through to adNumeric.
  if (declared && *declared) {
    const std::string d = UpperAscii(declared);
    if (d.find("BOOL") != std::string::npos || d == "BIT") return adBoolean;
    if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) return adDBTimeStamp;
    if (d.find("INT") != std::string::npos) return d.find("BIGINT") != std::string::npos ? adBigInt : adInteger;
    if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
        d.find("CLOB") != std::string::npos)
      return adVarWChar;
    if (d.find("BLOB") != std::string::npos || d.find("BINARY") != std::string::npos) return adLongVarBinary;
    if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos ||
        d.find("DOUB") != std::string::npos)
      return adDouble;
    if (d.find("MONEY") != std::string::npos) return adCurrency;
    return adNumeric;
  }
  // With no declared type, as for an expression column, the storage class of the first row
  // decides; the cursor passes SQLITE_NULL when there is no row, which yields adVarWChar.
  switch (storageClass) {
    case SQLITE_INTEGER: return adInteger;
    case SQLITE_FLOAT: return adDouble;
    case SQLITE_BLOB: return adLongVarBinary;
    default: return adVarWChar;
  }
}

Value ReadColumn(sqlite3_stmt* stmt, int i, int adoType) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return Value();
    // The column's type is adjusted to its ADO type: 1 in a Boolean column reads as true, and 5 in
    // a NUMERIC or MONEY column reads as 5.0.
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, i);
      if (adoType == adBoolean) return Value(v != 0);
      if (adoType == adDouble || adoType == adNumeric || adoType == adCurrency) return Value(static_cast<double>(v));
      return Value(static_cast<int64_t>(v));
    }
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
      return Value(Bytes(p, p + sqlite3_column_bytes(stmt, i)));
    }
    // SQLITE_TEXT. In a date column the text is parsed, and text that does not parse is returned
    // unchanged.
    default: {
      std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                            static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      if (adoType == adDBTimeStamp)
        if (auto date = ParseDate(text)) return Value(*date);
      return Value(text);
    }
  }
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<Value>& params) {
  // A count mismatch fails before anything is bound. Parameters are numbered from 1, while the
  // vector is numbered from 0.
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt))
    throw DbFailure(kDbErrCommand, "The statement has " + std::to_string(sqlite3_bind_parameter_count(stmt)) +
                                       " parameters but " + std::to_string(params.size()) + " values were given.");
  for (size_t k = 0; k < params.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    const Value& v = params[k];
    int rc = SQLITE_OK;
    if (v.IsNull()) rc = sqlite3_bind_null(stmt, i);
    else if (auto n = v.If<int64_t>()) rc = sqlite3_bind_int64(stmt, i, *n);
    else if (auto d = v.If<double>()) rc = sqlite3_bind_double(stmt, i, *d);
    else if (auto b = v.If<bool>()) rc = sqlite3_bind_int(stmt, i, *b ? 1 : 0);
    else if (auto s = v.If<std::string>()) rc = sqlite3_bind_text(stmt, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (auto t = v.If<DateTime>()) {
      // Dates go in as text in the same "yyyy/mm/dd hh:nn:ss" form that now() and getdate()
      // produce. SQLITE_TRANSIENT makes SQLite copy the temporary string.
      const std::string text = t->Format("yyyy/mm/dd hh:nn:ss");
      rc = sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (auto bytes = v.If<Bytes>()) {
      rc = sqlite3_bind_blob(stmt, i, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
    }
    // A Value of a type not listed above binds nothing, so that parameter stays NULL.
    if (rc != SQLITE_OK) RaiseSqlite(db);
  }
}

// Reads a statement that has been stepped once; owns the statement unless it is a prepared one.
class SqliteCursor : public Cursor {
 public:
  // The statement has already been stepped once by SqliteSession::Step, and hasRow tells whether
  // that step produced a row. Column types therefore come from the first row's storage classes.
  SqliteCursor(sqlite3* db, sqlite3_stmt* stmt, bool owns, bool hasRow) : db_(db), stmt_(stmt), owns_(owns), hasRow_(hasRow) {
    const int n = sqlite3_column_count(stmt);
    columns_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      columns_.push_back({sqlite3_column_name(stmt, i),
                          AdoTypeOfDeclared(sqlite3_column_decltype(stmt, i),
                                            hasRow ? sqlite3_column_type(stmt, i) : SQLITE_NULL)});
  }
  ~SqliteCursor() override {
    if (owns_) sqlite3_finalize(stmt_);
  }
  const std::vector<Column>& Columns() const override { return columns_; }
  bool Fetch(std::vector<Value>& row) override {
    // The first Fetch returns the row that Step already produced. Later calls step again, and once
    // SQLITE_DONE is seen no further step is made.
    if (!first_ && hasRow_) {
      const int rc = sqlite3_step(stmt_);
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSqlite(db_);
      hasRow_ = rc == SQLITE_ROW;
    }
    first_ = false;
    if (!hasRow_) return false;
    row.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i)
      row[i] = ReadColumn(stmt_, static_cast<int>(i), columns_[i].adoType);
    return true;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  // False for a SqlitePrepared statement, which finalizes it itself and resets it on the next Run.
  bool owns_;
  bool hasRow_;
  bool first_ = true;
  std::vector<Column> columns_;
};

class SqliteSession;

class SqlitePrepared : public PreparedStatement {
 public:
  // Keeps a reference to the session, so the statement must not outlive it.
  SqlitePrepared(SqliteSession& session, sqlite3_stmt* stmt) : session_(session), stmt_(stmt) {}
  ~SqlitePrepared() override { sqlite3_finalize(stmt_); }
  std::unique_ptr<Cursor> Run(const std::vector<Value>& params, long* affected) override;

 private:
  SqliteSession& session_;
  sqlite3_stmt* stmt_;
};

class SqliteSession : public Session {
 public:
  explicit SqliteSession(sqlite3* db) : db_(db) { RegisterFunctions(); }
  ~SqliteSession() override { sqlite3_close_v2(db_); }

  std::unique_ptr<Cursor> Execute(const std::string& sql, const std::vector<Value>& params, long* affected) override {
    // A text may hold several statements; parameters belong to the last one, rows come from it.
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    std::unique_ptr<Cursor> cursor;
    // sqlite3_prepare_v2 advances tail past each statement it compiles. Each statement before the
    // last runs with no bindings, and any cursor it yields is dropped at once.
    while (tail < end) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &stmt, &tail) != SQLITE_OK) RaiseSqlite(db_);
      if (!stmt) continue;  // blanks or a comment
      // A statement counts as last when only blanks and semicolons follow it. For "DELETE FROM t;
      // SELECT ?", the parameters bind to the SELECT.
      const bool last = std::string_view(tail, static_cast<size_t>(end - tail)).find_first_not_of(" \t\r\n;") ==
                        std::string_view::npos;
      try {
        if (last) Bind(db_, stmt, params);
        cursor = Step(stmt, true, affected);
      } catch (...) {
        // When Bind throws, nothing owns the statement yet, so it is finalized here before the
        // error is rethrown.
        if (!cursor) sqlite3_finalize(stmt);
        throw;
      }
      if (!last) cursor.reset();
    }
    return cursor;
  }

  // Steps a bound statement once: a cursor when it has result columns, else the change count.
  std::unique_ptr<Cursor> Step(sqlite3_stmt* stmt, bool owns, long* affected) {
    // Every Step restarts the timeout deadline that Progress checks.
    StartClock();
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      const int code = sqlite3_extended_errcode(db_);
      // Progress interrupting the statement shows up as SQLITE_INTERRUPT, which is reported as a
      // timeout. The message is read before finalize or reset can alter the connection's error
      // state.
      std::string message = code == SQLITE_INTERRUPT ? "Query timeout expired" : sqlite3_errmsg(db_);
      if (owns) sqlite3_finalize(stmt);
      else sqlite3_reset(stmt);
      throw DbFailure(kDbErrCommand, message, "", code);
    }
    if (sqlite3_column_count(stmt) > 0) {
      if (affected) *affected = -1;
      // The cursor takes over the statement, finalizing it only when owns is true.
      return std::make_unique<SqliteCursor>(db_, stmt, owns, rc == SQLITE_ROW);
    }
    // Statements that do not write report -1, because sqlite3_changes would still hold the count
    // of an earlier write.
    if (affected) *affected = sqlite3_stmt_readonly(stmt) ? -1 : static_cast<long>(sqlite3_changes(db_));
    if (owns) sqlite3_finalize(stmt);
    return nullptr;
  }

  std::unique_ptr<PreparedStatement> Prepare(const std::string& sql) override {
    sqlite3_stmt* stmt = nullptr;
    // SQLITE_PREPARE_PERSISTENT marks the statement as long-lived. The tail is not requested, so
    // only the first statement of the text is compiled.
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
      RaiseSqlite(db_);
    if (!stmt) throw DbFailure(kDbErrCommand, "The statement is empty.");
    return std::make_unique<SqlitePrepared>(*this, stmt);
  }

  // Values of zero or below remove the handler. Otherwise SQLite calls Progress about every 10000
  // virtual-machine steps.
  void SetCommandTimeout(int seconds) override {
    timeoutSeconds_ = seconds;
    sqlite3_progress_handler(db_, seconds > 0 ? 10000 : 0, seconds > 0 ? &SqliteSession::Progress : nullptr, this);
  }
  void Begin() override { Run("BEGIN"); }
  void Commit() override { Run("COMMIT"); }
  void Rollback() override { Run("ROLLBACK"); }
  std::string Name() const override { return "sqlite"; }
  sqlite3* Handle() { return db_; }

 private:
  // Runs the whole text through sqlite3_exec, with no parameters and no rows.
  void Run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) RaiseSqlite(db_);
  }
  void StartClock() { deadline_ = Clock::now() + std::chrono::seconds(timeoutSeconds_); }
  // A nonzero return makes SQLite abandon the running statement. With timeoutSeconds_ = 30, a
  // query still running 30 seconds after its Step is stopped at the next check.
  static int Progress(void* self) {
    auto* s = static_cast<SqliteSession*>(self);
    return s->timeoutSeconds_ > 0 && Clock::now() > s->deadline_ ? 1 : 0;
  }

  // Local time as text in the form that Bind uses for dates, so stored dates and now() compare as
  // text.
  static void LocalNowText(sqlite3_context* ctx, int, sqlite3_value**) {
    const std::string now = DateTime::Now().Format("yyyy/mm/dd hh:nn:ss");
    sqlite3_result_text(ctx, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
  }
  // left(text, n): the first n characters.
  static void Left(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL gives NULL. A negative count is treated as 0, so left('abc', -1) is ''.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const sqlite3_int64 n = sqlite3_value_int64(argv[1]);
    const std::string cut = LeftChars(text ? text : "", n < 0 ? 0 : static_cast<size_t>(n));
    sqlite3_result_text(ctx, cut.c_str(), static_cast<int>(cut.size()), SQLITE_TRANSIENT);
  }
  // len(text): characters without the trailing blanks, as SQL Server counts.
  static void Len(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // When the text is all blanks, find_last_not_of gives npos and npos + 1 wraps to 0, so
    // everything is erased. For example, len('ab  ') is 2 and len('   ') is 0.
    text.erase(text.find_last_not_of(' ') + 1);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(CharCount(text)));
  }
  void RegisterFunctions() {
    const int flags = SQLITE_UTF8;
    // now and getdate lack SQLITE_DETERMINISTIC because their result changes between calls. left
    // and len depend only on their arguments.
    sqlite3_create_function(db_, "now", 0, flags, nullptr, &LocalNowText, nullptr, nullptr);
    sqlite3_create_function(db_, "getdate", 0, flags, nullptr, &LocalNowText, nullptr, nullptr);
    sqlite3_create_function(db_, "left", 2, flags | SQLITE_DETERMINISTIC, nullptr, &Left, nullptr, nullptr);
    sqlite3_create_function(db_, "len", 1, flags | SQLITE_DETERMINISTIC, nullptr, &Len, nullptr, nullptr);
  }

  sqlite3* db_;
  int timeoutSeconds_ = 0;
  // Set by StartClock and read only by Progress.
  Clock::time_point deadline_{};
};

std::unique_ptr<Cursor> SqlitePrepared::Run(const std::vector<Value>& params, long* affected) {
  // Reset ends any earlier run and its cursor, and clearing the bindings keeps values from the
  // last run from carrying over. Bind then checks the new count.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  Bind(session_.Handle(), stmt_, params);
  // owns is false, so neither Step nor the cursor finalizes the statement.
  return session_.Step(stmt_, false, affected);
}

}  // namespace

std::unique_ptr<Session> OpenSqlite(const std::string& file, int connectTimeoutSeconds) {
  // Rejects an empty name before SQLite is asked to open it.
  if (file.empty()) throw DbFailure(kDbErrConnect, "The connection string names no Data Source.");
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // A failed open can still return a handle, which holds the message and must be closed.
  if (rc != SQLITE_OK) {
    std::string message = std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " + file;
    sqlite3_close_v2(db);
    throw DbFailure(kDbErrConnect, message, "", rc);
  }
  // From here on the session owns the handle, so the throw below closes it as the session unwinds.
  auto session = std::make_unique<SqliteSession>(db);
  // Programs share the store database: wait for another writer instead of failing at once.
  sqlite3_busy_timeout(db, (connectTimeoutSeconds > 0 ? connectTimeoutSeconds : 15) * 1000);
  // Reading the file here makes a file that is not a database fail at open, not at the first query.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw DbFailure(kDbErrConnect, std::string(sqlite3_errmsg(db)) + ": " + file);
  // Returned as a session whose command timeout is not yet set; Connection::Open sets it.
  return session;
}

}  // namespace backroom::db
