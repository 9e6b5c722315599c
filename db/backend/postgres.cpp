// The postgres backend: a PostgreSQL server through libpq. Results come back in text form and are
// read by column type; parameters go as text, the server inferring their types.
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/bytes.h"
#include "db/backend/backend.h"

namespace backroom::db {
namespace {

// Type OIDs of pg_type that map to something other than text.
enum : Oid {
  kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kFloat4Oid = 700,
  kFloat8Oid = 701, kDateOid = 1082, kTimeOid = 1083, kTimestampOid = 1114, kTimestampTzOid = 1184,
  kNumericOid = 1700,
};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string TrimmedMessage(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The connection, shared by the session and the statements and cursors it hands out.
class PgConnection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  PGconn* get() const { return conn_; }

 private:
  PGconn* conn_;
};

// Raises the error of a failed result (or of the connection when there is no result).
[[noreturn]] void RaiseResult(PGconn* conn, const PGresult* res) {
  if (!res) throw DbFailure(kDbErrCommand, TrimmedMessage(PQerrorMessage(conn)), "08006");
  const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
  const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
  throw DbFailure(kDbErrCommand, primary ? primary : TrimmedMessage(PQresultErrorMessage(res)), state ? state : "");
}

// "?" placeholders become $1..$n; those inside literals, quoted identifiers, dollar-quoted bodies
// and comments are text, not placeholders.
std::string NumberPlaceholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int n = 0;
  size_t i = 0;
  auto copyUntil = [&](std::string_view end) {
    const size_t at = sql.find(end, i);
    const size_t stop = at == std::string::npos ? sql.size() : at + end.size();
    out.append(sql, i, stop - i);
    i = stop;
  };
  auto isWordChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '?') {
      out += '$' + std::to_string(++n);
      ++i;
    } else if (c == '\'' || c == '"') {
      // A doubled quote stands for itself; E'…' literals may also escape with a backslash.
      const bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !isWordChar(sql[i - 2]));
      size_t j = i + 1;
      while (j < sql.size()) {
        if (escapes && sql[j] == '\\') j += 2;
        else if (sql[j] == c && j + 1 < sql.size() && sql[j + 1] == c) j += 2;
        else if (sql[j] == c) break;
        else ++j;
      }
      const size_t stop = std::min(j + 1, sql.size());
      out.append(sql, i, stop - i);
      i = stop;
    } else if (c == '-' && sql.compare(i, 2, "--") == 0) {
      copyUntil("\n");
    } else if (c == '/' && sql.compare(i, 2, "/*") == 0) {
      copyUntil("*/");
    } else if (c == '$' && (i == 0 || !isWordChar(sql[i - 1]))) {
      // $tag$ … $tag$ (the tag may be empty); $1 and the like are kept as they are.
      size_t j = i + 1;
      while (j < sql.size() && isWordChar(sql[j]) && !(j == i + 1 && sql[j] >= '0' && sql[j] <= '9')) ++j;
      if (j < sql.size() && sql[j] == '$') {
        const std::string tag = sql.substr(i, j + 1 - i);
        out += tag;
        i = j + 1;
        copyUntil(tag);
      } else {
        out += c;
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

int AdoTypeOf(Oid type) {
  switch (type) {
    case kInt2Oid: return adSmallInt;
    case kInt4Oid: return adInteger;
    case kInt8Oid: return adBigInt;
    case kFloat4Oid: return adSingle;
    case kFloat8Oid: return adDouble;
    case kNumericOid: return adNumeric;
    case kBoolOid: return adBoolean;
    case kDateOid: return adDBDate;
    case kTimestampOid:
    case kTimestampTzOid: return adDBTimeStamp;
    case kTimeOid: return adDBTime;
    case kByteaOid: return adLongVarBinary;
    default: return adVarWChar;
  }
}

// A value in the server's text form (DateStyle ISO, bytea hex). Anything that does not read as its
// type (a date beyond 9999, "infinity") is kept as text rather than lost.
Value ReadText(Oid type, std::string_view text) {
  switch (type) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: {
      int64_t n = 0;
      if (std::from_chars(text.data(), text.data() + text.size(), n).ec == std::errc()) return Value(n);
      break;
    }
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid: {
      double d = 0;
      if (std::from_chars(text.data(), text.data() + text.size(), d).ec == std::errc()) return Value(d);
      break;
    }
    case kBoolOid: return Value(text == "t");
    case kDateOid:
    case kTimestampOid:
    case kTimestampTzOid:
      // "YYYY-MM-DD hh:mm:ss" followed by fractions of a second and the zone offset, which we drop.
      if (auto date = ParseDate(text.substr(0, type == kDateOid ? 10 : 19))) return Value(*date);
      break;
    case kTimeOid: {
      int h = 0, m = 0, s = 0;
      if (std::sscanf(std::string(text.substr(0, 8)).c_str(), "%2d:%2d:%2d", &h, &m, &s) == 3)
        if (auto time = DateTime::Make(1899, 12, 30, h, m, s)) return Value(*time);
      break;
    }
    case kByteaOid:
      if (text.starts_with("\\x")) return Value(HexToBytes(text.substr(2)));
      break;
  }
  return Value(text);
}

class PgCursor final : public Cursor {
 public:
  PgCursor(std::shared_ptr<PgConnection> conn, Result res) : conn_(std::move(conn)), res_(std::move(res)) {
    const int n = PQnfields(res_.get());
    for (int i = 0; i < n; ++i) {
      columns_.push_back({PQfname(res_.get(), i), AdoTypeOf(PQftype(res_.get(), i))});
      types_.push_back(PQftype(res_.get(), i));
    }
  }
  const std::vector<Column>& Columns() const override { return columns_; }
  bool Fetch(std::vector<Value>& row) override {
    if (next_ >= PQntuples(res_.get())) return false;
    row.clear();
    for (int i = 0; i < static_cast<int>(types_.size()); ++i) {
      if (PQgetisnull(res_.get(), next_, i)) {
        row.emplace_back();
      } else {
        row.push_back(ReadText(types_[i], std::string_view(PQgetvalue(res_.get(), next_, i),
                                                           static_cast<size_t>(PQgetlength(res_.get(), next_, i)))));
      }
    }
    ++next_;
    return true;
  }

 private:
  std::shared_ptr<PgConnection> conn_;
  Result res_;
  std::vector<Column> columns_;
  std::vector<Oid> types_;
  int next_ = 0;
};

// The text form of a value, as parameters and COPY send it.
void AppendValueText(std::string& out, const Value& v) {
  if (auto n = v.If<int64_t>()) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, *n).ptr);
  } else if (auto d = v.If<double>()) {
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, *d).ptr);
  } else if (auto b = v.If<bool>()) {
    out += *b ? "true" : "false";
  } else if (auto date = v.If<DateTime>()) {
    out += date->Format("yyyy-mm-dd hh:nn:ss");
  } else if (auto bytes = v.If<Bytes>()) {
    out += "\\x" + BytesToHex(*bytes);
  } else if (auto text = v.If<std::string>()) {
    out += *text;
  }
}

// One field of COPY's text format: \N for null, backslash escapes for the characters it reserves.
void AppendCopyField(std::string& out, const Value& v) {
  if (v.IsNull()) {
    out += "\\N";
    return;
  }
  if (auto bytes = v.If<Bytes>()) {
    out += "\\\\x" + BytesToHex(*bytes);  // COPY reads "\\" as one backslash
    return;
  }
  const auto* text = v.If<std::string>();
  if (!text) {
    AppendValueText(out, v);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < text->size(); ++i) {
    const char c = (*text)[i];
    const char* escape = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
    if (!escape) continue;
    out.append(*text, start, i - start);
    out += escape;
    start = i + 1;
  }
  out.append(*text, start, std::string::npos);
}

// Parameters in the text form the server reads for any column type.
class PgParams {
 public:
  explicit PgParams(const std::vector<Value>& params) {
    for (const Value& v : params) AppendValueText(texts_.emplace_back(), v);
    for (size_t i = 0; i < params.size(); ++i) pointers_.push_back(params[i].IsNull() ? nullptr : texts_[i].c_str());
  }
  int count() const { return static_cast<int>(pointers_.size()); }
  const char* const* values() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

// A finished result: rows become a cursor, a command reports the rows it touched (-1 when it has no count).
std::unique_ptr<Cursor> Finish(const std::shared_ptr<PgConnection>& conn, Result res, long* affected) {
  switch (res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR) {
    case PGRES_TUPLES_OK:
      if (affected) *affected = -1;
      return std::make_unique<PgCursor>(conn, std::move(res));
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY: {
      if (affected) {
        const char* count = PQcmdTuples(res.get());
        *affected = *count ? std::atol(count) : -1;
      }
      return nullptr;
    }
    case PGRES_FATAL_ERROR:
    case PGRES_NONFATAL_ERROR:
    case PGRES_BAD_RESPONSE: RaiseResult(conn->get(), res.get());
    default:
      throw DbFailure(kDbErrCommand, std::string("Unexpected result: ") + PQresStatus(PQresultStatus(res.get())));
  }
}

class PgPrepared final : public PreparedStatement {
 public:
  PgPrepared(std::shared_ptr<PgConnection> conn, std::string name) : conn_(std::move(conn)), name_(std::move(name)) {}
  ~PgPrepared() override {
    // Best effort: in an aborted transaction the server refuses and the name goes with the session.
    Result(PQexec(conn_->get(), ("DEALLOCATE " + name_).c_str()));
  }
  std::unique_ptr<Cursor> Run(const std::vector<Value>& params, long* affected) override {
    PgParams p(params);
    return Finish(conn_, Result(PQexecPrepared(conn_->get(), name_.c_str(), p.count(), p.values(), nullptr, nullptr, 0)),
                  affected);
  }

 private:
  std::shared_ptr<PgConnection> conn_;
  std::string name_;
};

class PgSession final : public Session {
 public:
  explicit PgSession(std::shared_ptr<PgConnection> conn) : conn_(std::move(conn)) {}

  std::unique_ptr<Cursor> Execute(const std::string& sql, const std::vector<Value>& params, long* affected) override {
    // Without parameters the simple protocol runs the text as it is (several statements allowed).
    if (params.empty()) return Finish(conn_, Result(PQexec(conn_->get(), sql.c_str())), affected);
    PgParams p(params);
    return Finish(conn_,
                  Result(PQexecParams(conn_->get(), NumberPlaceholders(sql).c_str(), p.count(), nullptr, p.values(),
                                      nullptr, nullptr, 0)),
                  affected);
  }

  std::unique_ptr<PreparedStatement> Prepare(const std::string& sql) override {
    std::string name = "backroom_" + std::to_string(++prepared_);
    Result res(PQprepare(conn_->get(), name.c_str(), NumberPlaceholders(sql).c_str(), 0, nullptr));
    if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK) RaiseResult(conn_->get(), res.get());
    return std::make_unique<PgPrepared>(conn_, std::move(name));
  }

  void SetCommandTimeout(int seconds) override {
    Run("SET statement_timeout = " + std::to_string(seconds > 0 ? seconds * 1000L : 0L));
  }
  void Begin() override { Run("BEGIN"); }
  void Commit() override { Run("COMMIT"); }
  void Rollback() override { Run("ROLLBACK"); }
  std::string Name() const override { return "postgres"; }

  bool CopyRows(const std::string& table, const std::vector<std::string>& columns,
                const std::vector<Value>& values) override {
    std::string sql = "COPY " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    Result start(PQexec(conn_->get(), (sql + ") FROM STDIN").c_str()));
    if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN) RaiseResult(conn_->get(), start.get());
    std::string data;
    data.reserve(values.size() * 16);
    for (size_t i = 0; i < values.size(); ++i) {
      AppendCopyField(data, values[i]);
      data += (i + 1) % columns.size() == 0 ? '\n' : '\t';
    }
    const bool sent = PQputCopyData(conn_->get(), data.data(), static_cast<int>(data.size())) == 1;
    PQputCopyEnd(conn_->get(), sent ? nullptr : "client could not send the rows");
    // The outcome of the COPY, then the end of its results.
    Result outcome(PQgetResult(conn_->get()));
    while (Result more{PQgetResult(conn_->get())}) {
    }
    Finish(conn_, std::move(outcome), nullptr);
    return true;
  }

  void Run(const std::string& sql) { Finish(conn_, Result(PQexec(conn_->get(), sql.c_str())), nullptr); }

 private:
  std::shared_ptr<PgConnection> conn_;
  long prepared_ = 0;
};

}  // namespace

std::unique_ptr<Session> OpenPostgres(const std::string& conninfo, int connectTimeoutSeconds) {
  // The conninfo is expanded in place of dbname; the settings after it override its own.
  const std::string timeout = std::to_string(std::max(connectTimeoutSeconds, 0));
  const char* keys[] = {"dbname", "connect_timeout", "client_encoding", nullptr};
  const char* values[] = {conninfo.c_str(), timeout.c_str(), "UTF8", nullptr};
  auto conn = std::make_shared<PgConnection>(PQconnectdbParams(keys, values, 1));
  if (!conn->get()) throw DbFailure(kDbErrConnect, "out of memory", "08001");
  if (PQstatus(conn->get()) != CONNECTION_OK)
    throw DbFailure(kDbErrConnect, TrimmedMessage(PQerrorMessage(conn->get())), "08001");
  // Notices (DROP … IF EXISTS and the like) are not errors: keep them off stderr.
  PQsetNoticeProcessor(conn->get(), [](void*, const char*) {}, nullptr);
  auto session = std::make_unique<PgSession>(conn);
  // The text forms that ReadText reads, whatever the server's defaults.
  session->Run("SET DateStyle = ISO, YMD; SET bytea_output = hex");
  return session;
}

}  // namespace backroom::db
