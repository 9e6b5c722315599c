#pragma once
// Table text files: whole tables as lines of ready-made SQL literals in the ANSI code page, each line
// ending with CR LF; their writers, their single-table loaders and a tab-separated dump.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace backroom {

// A file open for writing lines: what a caller holds open while several blocks go into it. Lines are
// converted to the ANSI code page, end with CR LF and reach the file through a buffer.
class OutputFile {
 public:
  OutputFile() = default;
  // Opens at once (created or truncated, or appended to); raises a Failure when it cannot.
  explicit OutputFile(const std::string& path, bool append = false) { Open(path, append); }
  // Writes what is still buffered; a failure here is lost (Close reports it).
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Open(const std::string& path, bool append = false);
  // Writes what is buffered and closes; raises a Failure when the bytes cannot be written.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // The UTF-8 text in the ANSI code page, then CR LF.
  void WriteLine(std::string_view text);
  void Flush();

 private:
  void WriteBytes(std::string_view bytes);

  int fd_ = -1;
  std::string path_;
  std::string buffer_;
};

// The recordset from its current row to its end as a single-table file: header line, then one line
// per row. False for an empty recordset (the file is not touched) and on error (ShowErrLog).
bool SaveRST2CSV(Recordset& rs, const std::string& path, std::optional<bool> append = std::nullopt);
// The marker line, then header and rows as SaveRST2CSV writes them, into a file the caller keeps
// open. False when the recordset is empty (only the marker was written) and on error (ShowErrLog).
bool SaveDDTable(const std::string& marker, Recordset& rs, OutputFile& file);

// Inserts every data line of a single-table file into the table. A line with the wrong number of
// fields, a field that is not one SQL literal or a failed insert is logged to the run log, counted
// in errorCount and skipped; good lines stay inserted. True when the file was read to its end.
bool LoadText2DB(const std::string& path, const std::string& table, Connection& cnn, long& lineCount,
                 long& errorCount);
// As LoadText2DB, but the first bad line ends the load (ShowErrLog, false, lineCount untouched); the
// lines before it stay inserted.
bool LoadTextToDB(const std::string& path, const std::string& table, Connection& cnn, long& lineCount);

// Every row of the table, fields joined by TAB, no header, no quoting.
bool DumpTable(Connection& cnn, const std::string& table, const std::string& path,
               std::chrono::milliseconds* elapsed = nullptr);

// The text without one pair of enclosing quotes (' or ", each end tested on its own).
std::string StripQuotes(const std::string& text);

// Whether the name is a plain SQL name: letters, digits and _, not starting with a digit. Table and
// column names from outside reach SQL only after this test.
bool IsPlainName(std::string_view name);
// Raises a Failure (kErrInvalidCall) naming what the name is for when it is not plain.
void RequirePlainName(std::string_view name, std::string_view what);

}  // namespace backroom
