/*
 * Turns an ADO-style connection string into a db::Session chosen by its Provider item, and wraps
 * that session's cursors and prepared statements in Recordset and Statement. Open must succeed
 * before any other call, because until then Session() raises the closed error. Each command goes
 * through Guarded, which empties errors_ and, when a DbFailure escapes, copies its records there
 * before rethrowing it. A Recordset reads one row ahead, so it knows at once whether it is at the
 * end.
 */
#include "db/connection.h"

#include <fstream>

#include "base/error.h"
#include "base/settings_store.h"
#include "base/text_compare.h"
#include "db/backend/backend.h"
#include "db/connection_string.h"

namespace backroom {
namespace {

constexpr long kErrNoCurrentRow = 3021;

[[noreturn]] void RaiseClosed() { Raise(kDbErrClosed, "Operation is not allowed when the object is closed."); }

// A value for libpq's key=value form: quoted, with quotes and backslashes escaped.
std::string PgQuote(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Item(const std::vector<ConnectionStringItem>& items, std::string_view key) {
  return ConnectionStringValue(items, key).value_or("");
}

// An ODBC value: braced when it holds characters that would end or open an item.
std::string OdbcValue(const std::string& value) {
  if (value.find_first_of(";{}= ") == std::string::npos) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// Compares the first 16 bytes with SQLite's file header, including its trailing NUL. A missing or
// shorter file gives false.
bool IsSqliteFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[16] = {};
  in.read(header, sizeof header);
  return in.gcount() == 16 && std::string(header, 16) == std::string("SQLite format 3\0", 16);
}

// Provider names match case-insensitively, and the versioned ones match by prefix, so "SQLOLEDB.1"
// is handled the same as "SQLOLEDB".
std::unique_ptr<db::Session> OpenByProvider(const std::string& provider,
                                            const std::vector<ConnectionStringItem>& items, int timeout) {
  if (EqualsNoCase(provider, "SQLite")) return db::OpenSqlite(Item(items, "Data Source"), timeout);

  if (EqualsNoCase(provider, "PostgreSQL")) {
    std::string conninfo;
    // Uses the first synonym with a non-empty value. When none has one, the key is left out and
    // libpq falls back to its own default.
    auto add = [&](const char* pgKey, std::initializer_list<std::string_view> keys) {
      for (auto key : keys)
        if (auto v = ConnectionStringValue(items, key); v && !v->empty()) {
          conninfo += std::string(pgKey) + "=" + PgQuote(*v) + " ";
          return;
        }
    };
    add("host", {"Host", "Server", "Data Source"});
    add("port", {"Port"});
    add("dbname", {"Database", "Initial Catalog"});
    add("user", {"User ID", "UID", "User", "Username"});
    add("password", {"Password", "PWD"});
    return db::OpenPostgres(conninfo, timeout);
  }

  // With no provider or MSDASQL, every item except Provider is passed on unchanged as the ODBC
  // string.
  if (provider.empty() || EqualsNoCase(provider, "MSDASQL") || UpperAscii(provider).starts_with("MSDASQL.")) {
    std::string odbc;
    for (const auto& item : items)
      if (!EqualsNoCase(item.key, "Provider")) odbc += item.key + "=" + item.value + ";";
    return db::OpenOdbc(odbc, timeout);
  }

  if (UpperAscii(provider).starts_with("SQLOLEDB")) {
    const std::string odbc = "DRIVER={FreeTDS};SERVER=" + OdbcValue(Item(items, "Data Source")) +
                             ";DATABASE=" + OdbcValue(Item(items, "Initial Catalog")) +
                             ";UID=" + OdbcValue(Item(items, "User ID")) +
                             ";PWD=" + OdbcValue(Item(items, "Password")) + ";ClientCharset=UTF-8;";
    return db::OpenOdbc(odbc, timeout);
  }

  if (UpperAscii(provider).starts_with("MSDAORA")) {
    // The ODBC driver name comes from the settings store and defaults to "Oracle".
    const std::string driver = GetSetting("Backroom", "Drivers", "Oracle", "Oracle");
    const std::string odbc = "DRIVER=" + OdbcValue("{" + driver + "}") + ";DBQ=" +
                             OdbcValue(Item(items, "Data Source")) + ";UID=" +
                             OdbcValue(Item(items, "User ID")) + ";PWD=" + OdbcValue(Item(items, "Password")) + ";";
    return db::OpenOdbc(odbc, timeout);
  }

  if (UpperAscii(provider).starts_with("MICROSOFT.JET.OLEDB")) {
    const std::string file = Item(items, "Data Source");
    // A Jet data source whose file is really a SQLite database is opened directly. Any other file
    // goes to the MDBTools driver.
    if (IsSqliteFile(file)) return db::OpenSqlite(file, timeout);
    return db::OpenOdbc("DRIVER={MDBTools};DBQ=" + OdbcValue(file) + ";", timeout);
  }

  Raise(kDbErrConnect, "Provider cannot be found. It may not be properly installed: " + provider);
}

}  // namespace

// ---- Recordset ----

Recordset::Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

// A null cursor, as from a command that returns no rows, leaves the recordset closed. Otherwise
// the first row is fetched at once.
Recordset::Recordset(std::unique_ptr<db::Cursor> cursor) : cursor_(std::move(cursor)) {
  if (!cursor_) return;
  columns_ = cursor_->Columns();
  Fetch();
}

void Recordset::Fetch() {
  atEnd_ = !cursor_->Fetch(row_);
  // At the end the row is emptied so that no stale values remain.
  if (atEnd_) row_.clear();
}

// Moving past the end is an error, not a no-op.
void Recordset::MoveNext() {
  if (!cursor_) RaiseClosed();
  if (atEnd_) Raise(kErrNoCurrentRow, "Either BOF or EOF is True, or the current record has been deleted.");
  Fetch();
}

void Recordset::Close() {
  cursor_.reset();
  columns_.clear();
  row_.clear();
  atEnd_ = true;
}

// Case-insensitive. With duplicate column names, the first one wins.
std::optional<size_t> Recordset::FindField(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (EqualsNoCase(columns_[i].name, name)) return i;
  return std::nullopt;
}

// Checks run in the order closed, index out of range, then no current row.
const Value& Recordset::Field(size_t index) const {
  if (!cursor_) RaiseClosed();
  if (index >= columns_.size())
    Raise(kDbErrNoField, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  if (atEnd_) Raise(kErrNoCurrentRow, "Either BOF or EOF is True, or the current record has been deleted.");
  return row_[index];
}

const Value& Recordset::Field(std::string_view name) const {
  auto index = FindField(name);
  if (!index)
    Raise(kDbErrNoField, "Item cannot be found in the collection corresponding to the requested name or ordinal: " +
                             std::string(name));
  return Field(*index);
}

// ---- Statement ----

Statement::Statement(std::unique_ptr<db::PreparedStatement> prepared) : prepared_(std::move(prepared)) {}
Statement::Statement(Statement&&) noexcept = default;
Statement::~Statement() = default;

Recordset Statement::Query(const std::vector<Value>& params, long* recordsAffected) {
  long affected = 0;
  // The local count lets the cursor's result be passed on only when the caller asked for it.
  auto cursor = prepared_->Run(params, &affected);
  if (recordsAffected) *recordsAffected = affected;
  return Recordset(std::move(cursor));
}

long Statement::Execute(const std::vector<Value>& params) {
  long affected = 0;
  // Any cursor returned is dropped at once, releasing its rows.
  prepared_->Run(params, &affected);
  return affected;
}

// ---- Connection ----

Connection::Connection() = default;
Connection::~Connection() = default;

// decltype(body()) lets both void bodies and bodies that return a value go through the same
// wrapper.
template <class F>
auto Connection::Guarded(F&& body) -> decltype(body()) {
  // Only the latest call's errors are kept. Exceptions other than DbFailure pass through without
  // being recorded.
  errors_.clear();
  try {
    return body();
  } catch (const db::DbFailure& e) {
    RecordErrors(e, "Backroom " + BackendName());
    throw;
  }
}

void Connection::RecordErrors(const db::DbFailure& e, const std::string& source) {
  // A failure with no records of its own is recorded as one entry. Records keep their own source
  // when they have one.
  if (e.records.empty()) {
    errors_.push_back({e.number(), e.what(), source, e.sqlState, e.nativeError});
    return;
  }
  for (DbError record : e.records) {
    if (record.source.empty()) record.source = source;
    errors_.push_back(std::move(record));
  }
}

db::Session& Connection::Session() {
  if (!session_) RaiseClosed();
  return *session_;
}

void Connection::Open(const std::string& connectionString, int connectTimeoutSeconds, int commandTimeoutSeconds) {
  // Closing first means a failed Open leaves the connection closed rather than still on the old
  // session.
  Close();
  errors_.clear();
  const auto items = ParseConnectionString(connectionString);
  const std::string provider = TrimBlanks(Item(items, "Provider"));
  try {
    auto session = OpenByProvider(provider, items, connectTimeoutSeconds);
    // The command timeout is applied before the session is stored, so a failure here also leaves
    // the connection closed.
    session->SetCommandTimeout(commandTimeoutSeconds);
    session_ = std::move(session);
  } catch (const db::DbFailure& e) {
    // A driver may echo the connection string: never let the password through.
    auto scrub = [&](std::string text) {
      // Every occurrence of the Password or PWD value is replaced. With the password "pw", the
      // text "login pw failed" becomes "login **** failed".
      for (const char* key : {"Password", "PWD"}) {
        const std::string secret = Item(items, key);
        for (size_t at; !secret.empty() && (at = text.find(secret)) != std::string::npos;)
          text.replace(at, secret.size(), "****");
      }
      return text;
    };
    db::DbFailure masked(e.number(), scrub(e.what()), e.sqlState, e.nativeError);
    for (DbError record : e.records) {
      record.description = scrub(record.description);
      masked.records.push_back(record);
    }
    RecordErrors(masked, "Backroom");
    throw masked;
  }
  connectionString_ = connectionString;
  // An empty provider is recorded as MSDASQL, which is the ODBC route it took.
  provider_ = provider.empty() ? "MSDASQL" : provider;
  commandTimeout_ = commandTimeoutSeconds;
}

void Connection::Close() {
  session_.reset();
}

// Empty while closed, so errors from a closed connection carry the source "Backroom " with nothing
// after it.
std::string Connection::BackendName() const { return session_ ? session_->Name() : ""; }

Recordset Connection::Execute(const std::string& sql, long* recordsAffected) {
  // Runs with no parameters.
  return Execute(sql, {}, recordsAffected);
}

Recordset Connection::Execute(const std::string& sql, const std::vector<Value>& params, long* recordsAffected) {
  return Guarded([&] {
    long affected = 0;
    auto cursor = Session().Execute(sql, params, &affected);
    if (recordsAffected) *recordsAffected = affected;
    return Recordset(std::move(cursor));
  });
}

Statement Connection::Prepare(const std::string& sql) {
  return Guarded([&] { return Statement(Session().Prepare(sql)); });
}

void Connection::CallProcedureWithOutputs(const std::string& call, std::vector<ProcedureParam>& params) {
  Guarded([&] { Session().CallProcedure(call, params); });
}

bool Connection::CopyRows(const std::string& table, const std::vector<std::string>& columns,
                          const std::vector<Value>& values) {
  return Guarded([&] { return Session().CopyRows(table, columns, values); });
}

void Connection::BeginTrans() { Guarded([&] { Session().Begin(); }); }
void Connection::CommitTrans() { Guarded([&] { Session().Commit(); }); }
void Connection::RollbackTrans() { Guarded([&] { Session().Rollback(); }); }

}  // namespace backroom
