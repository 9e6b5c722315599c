// Table text files.
#include "db/table_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "base/chars.h"
#include "base/codepage.h"
#include "base/error.h"
#include "base/log.h"
#include "base/sql_literals.h"
#include "base/text_compare.h"
#include "base/text_file.h"
#include "base/ui.h"

namespace backroom {
namespace {

constexpr long kErrBadFileNumber = 52;     // "Bad file name or number"
constexpr long kErrInputPastEnd = 62;      // "Input past end of file"
constexpr long kErrInvalidUseOfNull = 94;  // "Invalid use of Null"
constexpr size_t kWriteBuffer = 1 << 16;

// ---- Writing ----

enum class FieldKind { Text, Date, Number, Other };

FieldKind KindOf(int adoType) {
  switch (adoType) {
    case adBSTR: case adChar: case adWChar: case adVarChar: case adLongVarChar: case adVarWChar:
    case adLongVarWChar:
      return FieldKind::Text;
    case adDate: case adDBDate: case adDBTime: case adDBTimeStamp:
      return FieldKind::Date;
    case adSmallInt: case adInteger: case adSingle: case adDouble: case adCurrency: case adDecimal:
    case adTinyInt: case adUnsignedTinyInt: case adUnsignedSmallInt: case adUnsignedInt: case adBigInt:
    case adUnsignedBigInt: case adNumeric:
      return FieldKind::Number;
    default:
      return FieldKind::Other;
  }
}

void AppendDigits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
  out.append(digits, static_cast<size_t>(width));
}

// 'YYYY/MM/DD hh:mm:ss'
void AppendQuotedDate(std::string& out, const DateTime& d) {
  out += '\'';
  AppendDigits(out, d.Year(), 4);
  out += '/';
  AppendDigits(out, d.Month(), 2);
  out += '/';
  AppendDigits(out, d.Day(), 2);
  out += ' ';
  AppendDigits(out, d.Hour(), 2);
  out += ':';
  AppendDigits(out, d.Minute(), 2);
  out += ':';
  AppendDigits(out, d.Second(), 2);
  out += '\'';
}

void AppendFieldText(std::string& out, const Value& v, FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      out += SQLQuote(v);
      return;
    case FieldKind::Date: {
      if (auto d = v.If<DateTime>()) return AppendQuotedDate(out, *d);
      if (auto d = v.AsDate()) return AppendQuotedDate(out, *d);
      // A text the database keeps in a date column that reads as no date goes out as it is.
      const std::string text = v.ToText();
      out += text.empty() ? "NULL" : SQLQuote(Value(text));
      return;
    }
    case FieldKind::Number:
      out += NumberToText(v.ToNumber());
      return;
    case FieldKind::Other:
      out += v.ToText();
      return;
  }
}

// Header and rows from the current row to the end.
void WriteRows(Recordset& rs, OutputFile& file) {
  const size_t count = rs.FieldCount();
  const size_t first = count > 0 && UpperAscii(rs.FieldInfo(0).name) == "RNO" ? 1 : 0;
  std::vector<FieldKind> kinds;
  std::string line;
  for (size_t i = first; i < count; ++i) {
    if (i > first) line += ',';
    line += rs.FieldInfo(i).name;
    kinds.push_back(KindOf(rs.FieldInfo(i).adoType));
  }
  file.WriteLine(line);
  for (; !rs.AtEnd(); rs.MoveNext()) {
    line.clear();
    for (size_t i = first; i < count; ++i) {
      if (i > first) line += ',';
      AppendFieldText(line, rs.Field(i), kinds[i - first]);
    }
    file.WriteLine(line);
  }
}

// ---- Loading ----

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

void RequirePlainName(std::string_view name, std::string_view what) {
  if (!IsPlainName(name))
    Raise(kErrInvalidCall, std::string(what) + " \"" + std::string(name) +
                               "\" is not a plain name (letters, digits and _, not starting with a digit)");
}

namespace {

// The fields of a line, split at every ",".
const std::vector<std::string_view>& SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

// The literal a field stands for, as the loaders build their SQL: an empty field is NULL and a
// field that starts with "#" has each "#" turned into an apostrophe.
std::string FieldLiteral(std::string_view field) {
  if (field.empty()) return "NULL";
  std::string literal(field);
  if (literal.front() == '#')
    for (char& c : literal)
      if (c == '#') c = '\'';
  return literal;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A numeric literal: [+-] digits [. digits] or . digits, then [E [+-] digits].
std::optional<Value> ReadNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t intStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  size_t digits = i - intStart;
  bool integral = true;
  if (i < s.size() && s[i] == '.') {
    integral = false;
    const size_t fracStart = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    digits += i - fracStart;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    integral = false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == expStart) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const std::string_view unsigned_ = s.front() == '+' ? s.substr(1) : s;
  const char* begin = unsigned_.data();
  const char* end = begin + unsigned_.size();
  if (integral) {
    int64_t n = 0;
    if (auto r = std::from_chars(begin, end, n); r.ec == std::errc() && r.ptr == end) return Value(n);
  }
  double d = 0;
  if (auto r = std::from_chars(begin, end, d); r.ec == std::errc() && r.ptr == end) return Value(d);
  return std::nullopt;
}

// The value of a field that is exactly one SQL literal: a text in apostrophes (apostrophes inside
// doubled), a number, NULL, True or False; an empty field is NULL. Anything else (an expression, a
// second statement, a comment, a bare word) gives nullopt and never reaches the database.
std::optional<Value> ReadField(std::string_view field) {
  if (field.empty()) return Value();
  std::string hashed;
  if (field.front() == '#') {
    hashed = FieldLiteral(field);
    field = hashed;
  }
  const std::string_view s = TrimSpaces(field);
  if (s.empty()) return std::nullopt;
  if (s.front() == '\'') {
    if (s.size() < 2 || s.back() != '\'') return std::nullopt;
    std::string_view inner = s.substr(1, s.size() - 2);
    std::string text;
    for (size_t at; (at = inner.find('\'')) != std::string_view::npos; inner.remove_prefix(at + 2)) {
      if (at + 1 >= inner.size() || inner[at + 1] != '\'') return std::nullopt;
      text.append(inner.substr(0, at + 1));
    }
    text.append(inner);
    return Value(std::move(text));
  }
  if (IsDigit(s.front()) || s.front() == '-' || s.front() == '+' || s.front() == '.') return ReadNumber(s);
  if (EqualsNoCase(s, "NULL")) return Value();
  if (EqualsNoCase(s, "True")) return Value(true);
  if (EqualsNoCase(s, "False")) return Value(false);
  return ReadNumber(s);
}

std::string Joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The data lines' way into the table: one prepared INSERT bound per line. On sqlite and postgres
// the rows go in batches, several rows to a statement, inside a transaction committed every few
// thousand rows; each batch has a savepoint, and a batch that fails is rolled back to it and run
// again row by row, each row under its own savepoint, so that only the bad rows are lost. Other
// backends run each row on its own, as a plain insert.
class TableInserter {
 public:
  TableInserter(Connection& cnn, const std::string& table, const std::vector<std::string>& columns,
                const std::string& columnListText, bool stopAtFirstError, long* errorCount)
      : cnn_(cnn), columns_(columns.size()), stop_(stopAtFirstError), errors_(errorCount) {
    sqlHead_ = "INSERT INTO " + table + " ( " + columnListText + " ) " + " Values ( ";
    const std::string head = "INSERT INTO " + table + " ( " + Joined(columns, ",") + " ) Values ";
    std::string row = "( ";
    for (size_t i = 0; i < columns_; ++i) row += i ? ",?" : "?";
    row += " )";
    try {
      single_.emplace(cnn_.Prepare(head + row));
    } catch (const Failure& e) {
      // A missing table or column: every line then fails as its insert would.
      prepareError_ = e.description();
      return;
    }
    const std::string backend = cnn_.BackendName();
    if (backend != "sqlite" && backend != "postgres") return;
    batched_ = true;
    if (backend == "postgres") {
      // COPY takes a whole batch in one statement and is the server's fastest way in.
      copy_ = true;
      table_ = table;
      columnNames_ = columns;
      rowsPerStatement_ = kRowsPerCopy;
      cnn_.BeginTrans();
      inTransaction_ = true;
      return;
    }
    // Both databases cap the parameters of one statement (sqlite 32766, postgres 65535).
    rowsPerStatement_ = std::max<size_t>(1, std::min<size_t>(kRowsPerStatement, 30000 / std::max<size_t>(columns_, 1)));
    if (rowsPerStatement_ > 1) {
      std::string rows = head;
      for (size_t r = 0; r < rowsPerStatement_; ++r) rows += r ? "," + row : row;
      try {
        multi_.emplace(cnn_.Prepare(rows));
      } catch (const Failure&) {
        rowsPerStatement_ = 1;
      }
    }
    cnn_.BeginTrans();
    inTransaction_ = true;
  }

  ~TableInserter() { Abandon(); }

  // A line of literals; values are moved out.
  void AddRow(std::string line, std::vector<Value>& values) {
    lines_.push_back({std::move(line), {}, rows_});
    for (Value& v : values) params_.push_back(std::move(v));
    if (++rows_ >= (batched_ ? rowsPerStatement_ : 1)) Flush();
  }
  // A line that never reaches the database; its log entries are written in line order.
  void AddBad(std::vector<std::string> entries) {
    lines_.push_back({{}, std::move(entries), kNoRow});
  }

  // Inserts what is pending and commits.
  void Finish() {
    Flush();
    if (inTransaction_) {
      inTransaction_ = false;
      cnn_.CommitTrans();
    }
  }

  // After an error outside the inserts: what went in stays in, as far as the database lets it.
  void Abandon() noexcept {
    if (!inTransaction_) return;
    inTransaction_ = false;
    try {
      cnn_.CommitTrans();
    } catch (...) {
      try {
        cnn_.RollbackTrans();
      } catch (...) {
      }
    }
  }

  void Flush() {
    if (lines_.empty()) return;
    std::vector<std::string> failures(rows_);
    if (rows_ > 0) {
      if (prepareError_) {
        for (auto& f : failures) f = *prepareError_;
        if (stop_) Raise(kDbErrCommand, *prepareError_);
      } else if (!batched_) {
        RunRow(0, &failures[0]);
      } else {
        // The batch before stays: its savepoint is released and a new one set, in one round trip.
        Run(savepointSet_ ? "RELEASE SAVEPOINT backroom_batch; SAVEPOINT backroom_batch" : "SAVEPOINT backroom_batch");
        savepointSet_ = true;
        try {
          if (copy_) cnn_.CopyRows(table_, columnNames_, params_);
          else if (rows_ == rowsPerStatement_ && multi_) multi_->Execute(params_);
          else
            for (size_t r = 0; r < rows_; ++r) RunRow(r, nullptr);
        } catch (const Failure&) {
          Run("ROLLBACK TO SAVEPOINT backroom_batch");
          for (size_t r = 0; r < rows_; ++r) {
            Run("SAVEPOINT backroom_line");
            try {
              RunRow(r, &failures[r]);
            } catch (...) {
              Run("ROLLBACK TO SAVEPOINT backroom_line");
              Run("RELEASE SAVEPOINT backroom_line");
              throw;
            }
            if (failures[r].empty()) Run("RELEASE SAVEPOINT backroom_line");
            else {
              Run("ROLLBACK TO SAVEPOINT backroom_line");
              Run("RELEASE SAVEPOINT backroom_line");
            }
          }
        }
      }
    }
    for (const Pending& p : lines_) {
      if (p.row == kNoRow) {
        for (const std::string& entry : p.entries) WriteLog(entry);
        ++*errors_;
      } else if (p.row < failures.size() && !failures[p.row].empty()) {
        WriteLog(p.line);
        WriteLog(InsertSql(p.line));
        WriteLog(failures[p.row]);
        ++*errors_;
      }
    }
    lines_.clear();
    params_.clear();
    uncommitted_ += rows_;
    rows_ = 0;
    if (inTransaction_ && uncommitted_ >= kRowsPerCommit) {
      uncommitted_ = 0;
      inTransaction_ = savepointSet_ = false;
      cnn_.CommitTrans();
      cnn_.BeginTrans();
      inTransaction_ = true;
    }
  }

 private:
  static constexpr size_t kNoRow = static_cast<size_t>(-1);
  static constexpr size_t kRowsPerStatement = 500;
  static constexpr size_t kRowsPerCopy = 2000;
  static constexpr size_t kRowsPerCommit = 5000;

  struct Pending {
    std::string line;
    std::vector<std::string> entries;
    size_t row;
  };

  void Run(const std::string& sql) { cnn_.Execute(sql); }

  // One row by itself. With failure given, a failed insert is noted there (or, when the load stops
  // at the first one, raised); without, it is raised.
  void RunRow(size_t r, std::string* failure) {
    row_.assign(params_.begin() + static_cast<std::ptrdiff_t>(r * columns_),
                params_.begin() + static_cast<std::ptrdiff_t>((r + 1) * columns_));
    if (!failure) {
      single_->Execute(row_);
      return;
    }
    try {
      single_->Execute(row_);
    } catch (const Failure& e) {
      if (stop_) throw;
      // An empty description is still a failure.
      *failure = e.description().empty() ? " " : e.description();
    }
  }

  // The statement as the line's own literals would have made it; written to the log, never run.
  std::string InsertSql(const std::string& line) const {
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    std::string values;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) values += ',';
      values += FieldLiteral(fields[i]);
    }
    return sqlHead_ + values + " ) ";
  }

  Connection& cnn_;
  size_t columns_;
  bool stop_;
  long* errors_;
  std::string sqlHead_;
  std::optional<Statement> single_, multi_;
  std::optional<std::string> prepareError_;
  bool batched_ = false;
  bool copy_ = false;          // PostgreSQL: batches go in by COPY
  std::string table_;
  std::vector<std::string> columnNames_;
  bool inTransaction_ = false;
  bool savepointSet_ = false;
  size_t rowsPerStatement_ = 1;
  std::vector<Pending> lines_;
  std::vector<Value> params_, row_;
  size_t rows_ = 0;
  size_t uncommitted_ = 0;
};

// A data line decoded and read field by field.
struct ParsedLine {
  long number = 0;
  std::string text;
  size_t fieldCount = 0;
  std::vector<Value> values;  // every field's value when each is one literal
  std::string badField;       // else why not
};

ParsedLine ParseLine(long number, std::string_view bytes, const std::vector<std::string>& columns,
                     std::vector<std::string_view>& fields) {
  ParsedLine p;
  p.number = number;
  p.text = FromAnsi(bytes);
  SplitFields(p.text, fields);
  p.fieldCount = fields.size();
  if (p.fieldCount != columns.size()) return p;
  p.values.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    auto value = ReadField(fields[i]);
    if (!value) {
      p.badField = "line " + std::to_string(number) + ", field " + std::to_string(i + 1) + " (" + columns[i] +
                   ") is not one SQL literal: " + std::string(fields[i]);
      p.values.clear();
      break;
    }
    p.values.push_back(std::move(*value));
  }
  return p;
}

// Both loaders: report true keeps going past bad lines (LoadText2DB), false stops at the first.
void LoadLines(const std::string& path, const std::string& table, Connection& cnn, bool report,
               long& lineCount, long* errorCount) {
  RequirePlainName(table, "table name");
  ByteFile file(path);
  if (file.AtEnd()) Raise(kErrInputPastEnd, "Input past end of file");
  std::string bytes;
  ReadLine(file, bytes);
  std::vector<std::string_view> fields;
  std::vector<std::string> listed, columns;
  const std::string header = FromAnsi(bytes);
  for (std::string_view name : SplitFields(header, fields)) {
    listed.push_back(StripQuotes(std::string(name)));
    // Blanks around a name mean nothing to SQL.
    columns.push_back(StripQuotes(TrimBlanks(name)));
    RequirePlainName(columns.back(), "column name");
  }

  long errors = 0;
  TableInserter inserter(cnn, table, columns, Joined(listed, ","), !report, errorCount ? errorCount : &errors);
  long lineNo = 0;
  while (!file.AtEnd()) {
    Ui().DoEvents();
    bytes.clear();
    ReadLine(file, bytes);
    ParsedLine p = ParseLine(++lineNo, bytes, columns, fields);
    if (p.fieldCount != columns.size()) {
      if (report) {
        inserter.AddBad({"行號:" + std::to_string(p.number) + "欄位數不符," + p.text});
        continue;
      }
      inserter.Flush();
      Raise(kDbErrCommand, "line " + std::to_string(p.number) + " has " + std::to_string(p.fieldCount) +
                               " fields, the header " + std::to_string(columns.size()));
    }
    if (!p.badField.empty()) {
      if (!report) {
        inserter.Flush();
        Raise(kDbErrCommand, p.badField);
      }
      inserter.AddBad({std::move(p.text), std::move(p.badField)});
      continue;
    }
    inserter.AddRow(std::move(p.text), p.values);
  }
  inserter.Finish();
  lineCount = lineNo;
}

}  // namespace

// ---- OutputFile ----

OutputFile::~OutputFile() {
  try {
    Close();
  } catch (...) {
  }
}

void OutputFile::Open(const std::string& path, bool append) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd_ < 0) RaiseErrno(errno, path);
  path_ = path;
  buffer_.reserve(kWriteBuffer + 1024);
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
    ::close(std::exchange(fd_, -1));
    buffer_.clear();
    throw;
  }
  if (::close(std::exchange(fd_, -1)) != 0) RaiseErrno(errno, path_);
}

void OutputFile::WriteLine(std::string_view text) {
  if (fd_ < 0) Raise(kErrBadFileNumber, "Bad file name or number");
  buffer_ += ToAnsi(text);
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteBuffer) Flush();
}

void OutputFile::Flush() {
  if (fd_ < 0 || buffer_.empty()) return;
  WriteBytes(buffer_);
  buffer_.clear();
}

void OutputFile::WriteBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseErrno(errno, path_);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// ---- Operations ----

bool SaveRST2CSV(Recordset& rs, const std::string& path, std::optional<bool> append) {
  return Trap("SaveRST2CSV", Report::Shown, false, [&] {
    if (rs.AtEnd()) return false;
    OutputFile file(path, append.value_or(false));
    WriteRows(rs, file);
    file.Close();
    return true;
  });
}

bool SaveDDTable(const std::string& marker, Recordset& rs, OutputFile& file) {
  return Trap("SaveDDTable", Report::Shown, false, [&] {
    file.WriteLine(marker);
    if (rs.AtEnd()) return false;
    WriteRows(rs, file);
    return true;
  });
}

bool LoadText2DB(const std::string& path, const std::string& table, Connection& cnn, long& lineCount,
                 long& errorCount) {
  errorCount = 0;
  return Trap("LoadText2DB", Report::Shown, false, [&] {
    LoadLines(path, table, cnn, true, lineCount, &errorCount);
    return true;
  });
}

bool LoadTextToDB(const std::string& path, const std::string& table, Connection& cnn, long& lineCount) {
  return Trap("LoadTextToDB", Report::Shown, false, [&] {
    long lines = 0;
    LoadLines(path, table, cnn, false, lines, nullptr);
    lineCount = lines;
    return true;
  });
}

bool DumpTable(Connection& cnn, const std::string& table, const std::string& path,
               std::chrono::milliseconds* elapsed) {
  return Trap("DumpTable", Report::Shown, false, [&] {
    RequirePlainName(table, "table name");
    OutputFile file(path);
    const auto start = std::chrono::steady_clock::now();
    Recordset rs = cnn.Execute("SELECT * FROM " + table);
    std::string line;
    for (; !rs.AtEnd(); rs.MoveNext()) {
      line.clear();
      for (size_t i = 0; i < rs.FieldCount(); ++i) {
        const Value& v = rs.Field(i);
        if (i == 0 && v.IsNull()) Raise(kErrInvalidUseOfNull, "Invalid use of Null");
        if (i) line += '\t';
        auto date = rs.FieldInfo(i).adoType == adDBTimeStamp ? v.AsDate() : std::nullopt;
        line += date ? date->Format("yyyy/mm/dd hh:nn:ss") : v.ToText();
      }
      file.WriteLine(line);
    }
    if (elapsed)
      *elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    file.Close();
    return true;
  });
}

std::string StripQuotes(const std::string& text) {
  if (CharCount(text) < 2) return text;
  if (text == "''") return "";
  std::string_view rest = text;
  if (rest.front() == '\'' || rest.front() == '"') rest.remove_prefix(1);
  if (!rest.empty() && (rest.back() == '\'' || rest.back() == '"')) rest.remove_suffix(1);
  return rest.empty() ? text : std::string(rest);
}

}  // namespace backroom
