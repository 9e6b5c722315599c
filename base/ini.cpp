/*
 * Reads and rewrites profile-style settings files. SplitLines turns a file into lines that keep
 * their raw bytes and line ends beside a UTF-8 copy, and the parsing helpers look only at that
 * copy. ReadINI scans for the first matching section and key; WriteINI edits the line list and
 * writes the raw bytes back, so untouched lines keep their exact bytes.
 */
#include "base/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/codepage.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/chars.h"
#include "base/text_compare.h"

namespace backroom {
namespace {

constexpr size_t kMaxValueChars = 255;

struct Line {
  std::string raw;      // bytes as in the file, without the line end
  std::string ending;   // "\r\n", "\n" or "" for a last line without one
  std::string text;     // the line in UTF-8
};

std::vector<Line> SplitLines(const std::string& bytes) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.raw = bytes.substr(pos);
      pos = bytes.size();
    } else {
      line.raw = bytes.substr(pos, nl - pos);
      line.ending = "\n";
      pos = nl + 1;
    }
    // A CR before the LF moves into the ending, so "a=1" CR LF "b" yields "a=1" ending in CR LF
    // and "b" with no ending.
    if (!line.raw.empty() && line.raw.back() == '\r') {
      line.raw.pop_back();
      line.ending = "\r" + line.ending;
    }
    line.text = FromAnsi(line.raw);
    lines.push_back(std::move(line));
  }
  return lines;
}

// "[name]" gives the section name; nullopt for any other line.
std::optional<std::string> SectionName(const std::string& text) {
  std::string t = TrimBlanks(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  // "[ Main ]x" gives "Main"; without a closing bracket the rest of the line is the name.
  return TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

bool IsComment(const std::string& text) {
  std::string t = TrimBlanks(text);
  return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// "key=value" gives the trimmed key; nullopt for any other line.
std::optional<std::string> KeyName(const std::string& text, std::string* value = nullptr) {
  if (IsComment(text)) return std::nullopt;
  // The first "=" splits, so "a = b=c" gives key "a" and value "b=c"; comment lines never count as
  // keys.
  size_t eq = text.find('=');
  if (eq == std::string::npos) return std::nullopt;
  if (value) *value = TrimBlanks(text.substr(eq + 1));
  return TrimBlanks(text.substr(0, eq));
}

std::string Unquote(const std::string& v) {
  // Only a matching pair of double or single quotes is removed: 'x' gives x, while a value opened
  // with one kind and closed with the other stays as it is.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

std::string ReadINI(const std::string& file, const std::string& section, const std::string& key) {
  // Any failure inside, such as an unreadable file, ends in the empty result below.
  try {
    if (!FileExists(file)) return "";
    bool inSection = false;
    for (const Line& line : SplitLines(ReadFileBytes(file))) {
      if (auto name = SectionName(line.text)) {
        // The first section of that name is the one that counts.
        if (inSection) return "";
        inSection = EqualsNoCase(*name, section);
        continue;
      }
      std::string value;
      if (inSection) {
        auto k = KeyName(line.text, &value);
        // The first matching key wins; its value is unquoted before being cut.
        if (k && EqualsNoCase(*k, key)) return LeftChars(Unquote(value), kMaxValueChars);
      }
    }
  } catch (...) {
  }
  return "";
}

void WriteINI(const std::string& file, const std::string& section, const std::string& key,
              const std::string& value) {
  std::vector<Line> lines;
  if (FileExists(file)) lines = SplitLines(ReadFileBytes(file));
  const std::string entryText = key + "=" + value;
  // New entries end in CR LF and hold the ANSI form of the text.
  Line entry{ToAnsi(entryText), "\r\n", entryText};

  bool inSection = false, replaced = false;
  std::optional<size_t> insertAt;  // after the last non-blank line of the section
  for (size_t i = 0; i < lines.size() && !replaced; ++i) {
    if (auto name = SectionName(lines[i].text)) {
      if (inSection) break;
      inSection = EqualsNoCase(*name, section);
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    auto k = KeyName(lines[i].text);
    if (k && EqualsNoCase(*k, key)) {
      // A replaced line keeps its own line end, so the file's style survives.
      if (!lines[i].ending.empty()) entry.ending = lines[i].ending;
      lines[i] = entry;
      replaced = true;
    } else if (!TrimBlanks(lines[i].text).empty()) {
      // Comments count as non-blank, so a new key lands after the last key or comment of the
      // section and before blank lines that separate sections.
      insertAt = i + 1;
    }
  }

  // A last line ending in a lone CR would swallow the next line when read back.
  if (!lines.empty() && !lines.back().ending.ends_with('\n')) lines.back().ending = "\r\n";
  if (!replaced && insertAt) {
    lines.insert(lines.begin() + static_cast<long>(*insertAt), entry);
  } else if (!replaced) {
    // A missing section is appended, after a blank line unless the file already ends in one, with
    // the caller's spelling of its name.
    if (!lines.empty() && !TrimBlanks(lines.back().text).empty()) lines.push_back({"", "\r\n", ""});
    const std::string header = "[" + section + "]";
    lines.push_back({ToAnsi(header), "\r\n", header});
    lines.push_back(entry);
  }

  std::string out;
  for (const Line& l : lines) out += l.raw + l.ending;
  ReplaceFileAtomically(file, out);
}

}  // namespace backroom
