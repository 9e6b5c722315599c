/*
 * Splits connection strings into key/value items and builds password-free forms of them.
 * ParseConnectionString walks the text item by item, honouring braced or quoted values that may
 * hold ";", and ConnectionStringValue looks a key up in its result. MaskPassword and SplitPassword
 * share RawItems instead, which keeps each item's exact text so that every byte outside a password
 * value survives. IsPasswordKey decides, without regard to case, which keys count as passwords.
 */
#include "db/connection_string.h"

#include "base/text_compare.h"

namespace backroom {
namespace {

// The Access form counts too, so a Jet database password is masked and split off like PWD.
bool IsPasswordKey(std::string_view key) {
  return EqualsNoCase(key, "Password") || EqualsNoCase(key, "PWD") ||
         EqualsNoCase(key, "Jet OLEDB:Database Password");
}

}  // namespace

std::vector<ConnectionStringItem> ParseConnectionString(const std::string& text) {
  std::vector<ConnectionStringItem> items;
  size_t pos = 0;
  // pos is always the first character of an item, just after a ";" or at the start.
  while (pos < text.size()) {
    size_t eq = text.find('=', pos);
    size_t semi = text.find(';', pos);
    // A ";" before any "=" ends a bare item: "A;B=1" finds semi 1 before eq 3, so "A" becomes a
    // key with an empty value.
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      // An item without "=": keep it as a key with an empty value.
      std::string key = TrimBlanks(text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
      if (!key.empty()) items.push_back({key, ""});
      if (semi == std::string::npos) break;
      pos = semi + 1;
      continue;
    }
    ConnectionStringItem item{TrimBlanks(text.substr(pos, eq - pos)), ""};
    size_t v = eq + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    size_t next;
    // Leading spaces after "=" were skipped above, so "Driver= {x}" is still read as a braced
    // value.
    if (v < text.size() && (text[v] == '{' || text[v] == '"')) {
      // Braced or quoted values may hold ";" (a doubled closing character stands for itself).
      const char close = text[v] == '{' ? '}' : '"';
      size_t i = v + 1;
      for (; i < text.size(); ++i) {
        if (text[i] != close) {
          item.value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == close) {
          item.value += close;
          ++i;
        } else {
          break;
        }
      }
      // Braces are put back so a braced value reads back as written, while quotes are dropped:
      // "{a}}b}" gives "{a}b}" and "\"a;b\"" gives a;b.
      if (close == '}') item.value = "{" + item.value + "}";
      // Text between the closing character and the next ";" is dropped; an unclosed value runs to
      // the end and stops the loop.
      next = text.find(';', i);
    } else {
      next = text.find(';', v);
      item.value = TrimBlanks(text.substr(v, next == std::string::npos ? std::string::npos : next - v));
    }
    // An item with an empty key, such as "=x", is skipped.
    if (!item.key.empty()) items.push_back(std::move(item));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return items;
}

std::optional<std::string> ConnectionStringValue(const std::vector<ConnectionStringItem>& items,
                                                 std::string_view key) {
  // When a key repeats, the first item wins.
  for (const auto& item : items)
    if (EqualsNoCase(item.key, key)) return item.value;
  return std::nullopt;
}

namespace {

// One "key=value" item as it is written, with whether it holds a password and whether ";" followed it.
struct RawItem {
  std::string text;
  size_t eq = std::string::npos;
  bool password = false;
  bool semicolon = false;
};

std::vector<RawItem> RawItems(const std::string& connectionString) {
  std::vector<RawItem> items;
  size_t pos = 0;
  while (pos < connectionString.size()) {
    size_t semi = connectionString.find(';', pos);
    RawItem item;
    item.text = connectionString.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
    item.eq = item.text.find('=');
    // Only items with "=" can be passwords; the key is trimmed before the test.
    item.password = item.eq != std::string::npos && IsPasswordKey(TrimBlanks(item.text.substr(0, item.eq)));
    if (item.password) {
      std::string value = TrimBlanks(item.text.substr(item.eq + 1));
      if (!value.empty() && (value.front() == '{' || value.front() == '"')) {
        // A braced password may contain ";": skip to its closing character.
        const char close = value.front() == '{' ? '}' : '"';
        // Search from just after the item's "=" in the whole string, since item.text was cut at
        // the first ";" and may end inside the braces.
        size_t open = connectionString.find(value.front(), pos + item.eq + 1);
        size_t end = connectionString.find(close, open + 1);
        // A doubled closing character is part of the value, so the search moves past both and
        // looks again.
        while (end != std::string::npos && end + 1 < connectionString.size() && connectionString[end + 1] == close)
          end = connectionString.find(close, end + 2);
        // With no closing character, the item runs to the end of the string.
        semi = end == std::string::npos ? std::string::npos : connectionString.find(';', end);
        item.text = connectionString.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
      }
    }
    // Recorded so MaskPassword can give back a trailing ";" exactly where one was.
    item.semicolon = semi != std::string::npos;
    items.push_back(std::move(item));
    if (semi == std::string::npos) break;
    pos = semi + 1;
  }
  return items;
}

}  // namespace

std::string MaskPassword(const std::string& connectionString) {
  // Rewrites only the password values, keeping every other byte of the string as it was.
  std::string out;
  for (const RawItem& item : RawItems(connectionString)) {
    if (item.password)
      out += item.text.substr(0, item.eq + 1) + (TrimBlanks(item.text.substr(item.eq + 1)).empty() ? "" : "****");
    else
      out += item.text;
    if (item.semicolon) out += ';';
  }
  return out;
}

PasswordSplit SplitPassword(const std::string& connectionString) {
  PasswordSplit split;
  for (const RawItem& item : RawItems(connectionString)) {
    if (item.password) {
      const std::string value = TrimBlanks(item.text.substr(item.eq + 1));
      // An empty password value leaves the field empty, so a later non-empty one can still fill
      // it.
      if (split.password.empty()) split.password = value;
      continue;
    }
    // Blank items are dropped and the rest joined by single ";", so ";;A=1;" becomes "A=1".
    if (TrimBlanks(item.text).empty()) continue;
    if (!split.connectionString.empty()) split.connectionString += ';';
    split.connectionString += item.text;
  }
  return split;
}

}  // namespace backroom
