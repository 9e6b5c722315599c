/*
 * Keeps settings as a tree of keys holding ordered values of text, number or bytes, with names
 * matched without regard to case, and stores it in a line-based UTF-8 file. Readers go through
 * ReadTree and a one-entry cache keyed by the file's identity and times. UpdateRegistry takes a
 * lock file, reads the current tree, changes a copy, replaces the file atomically with mode 0600
 * and caches the written tree. Parse refuses a file that is empty, lacks the first line, is not
 * UTF-8 or lacks the end line.
 */
#include "base/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/codepage.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/text_compare.h"

namespace backroom {
namespace {

// Parse requires this exact line followed by LF at the very start of the file.
constexpr std::string_view kFirstLine = "# backroom settings 1";
// A file without this last line was cut short (a full disk, a copy that stopped).
constexpr std::string_view kEndLine = "# end";
// Escapes and bytes are written with lowercase digits; HexDigit accepts either case when reading.
constexpr char kHex[] = "0123456789abcdef";

// Every store problem is raised as kErrSettingsStore with the file's path in the description.
[[noreturn]] void StoreFailure(const std::string& path, const std::string& reason) {
  Raise(kErrSettingsStore, "The settings file " + path + " " + reason);
}

// The names of a key path; nullopt when one of them is empty.
std::optional<std::vector<std::string_view>> SplitPath(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  for (size_t start = 0;;) {
    size_t sep = path.find('\\', start);
    std::string_view name = path.substr(start, sep == std::string_view::npos ? sep : sep - start);
    if (name.empty()) return std::nullopt;
    names.push_back(name);
    if (sep == std::string_view::npos) return names;
    start = sep + 1;
  }
}

template <class Items, class Name>
auto FindNamed(Items& items, std::string_view name, Name nameOf) {
  // A linear search for the first case-insensitive match, so stored order is kept.
  return std::find_if(items.begin(), items.end(),
                      [&](const auto& item) { return EqualsNoCase(nameOf(item), name); });
}
const std::string& KeyName(const RegKey& k) { return k.name; }
const std::string& ValueName(const std::pair<std::string, RegValue>& v) { return v.first; }

// ---- file text ----

void Escape(std::string& out, std::string_view text) {
  // A backslash is doubled, tab, LF and CR become \t, \n and \r, other control bytes and DEL
  // become \x with two hex digits, and all other bytes pass unchanged, so UTF-8 survives and no
  // tab or LF can break a line.
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // A backslash at the very end, an unknown escape letter or \x without two hex digits makes the
    // field invalid.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        if (i + 2 >= field.size()) return std::nullopt;
        int hi = HexDigit(field[i + 1]), lo = HexDigit(field[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> FromHex(std::string_view hex) {
  // Two digits per byte: "0aff" gives the bytes 10 and 255; an odd length or a non-hex digit gives
  // nullopt.
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

void WriteValue(std::string& out, const std::string& name, const RegValue& v) {
  out += v.type == RegType::Text ? "T\t" : v.type == RegType::Number ? "N\t" : "B\t";
  Escape(out, name);
  out += '\t';
  switch (v.type) {
    case RegType::Text: Escape(out, v.text); break;
    // Numbers are written in decimal, which Parse accepts only as an unsigned 32-bit value without
    // sign.
    case RegType::Number: out += std::to_string(v.number); break;
    case RegType::Bytes:
      for (char ch : v.bytes) {
        auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
      }
      break;
  }
  out += '\n';
}

// Depth first, each key before its subkeys, so the order of both survives a reload.
void WriteKey(std::string& out, const RegKey& key, std::string& path) {
  // path holds the tab-led escaped names of this key and its ancestors; each subkey appends its
  // name and cuts it off again, so one buffer serves the whole walk. Key B under A gives K, tab,
  // A, tab, B.
  out += 'K';
  out += path;
  out += '\n';
  for (const auto& [name, value] : key.values) WriteValue(out, name, value);
  for (const RegKey& sub : key.subkeys) {
    size_t len = path.size();
    path += '\t';
    Escape(path, sub.name);
    WriteKey(out, sub, path);
    path.resize(len);
  }
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    size_t tab = line.find('\t', start);
    // There is always at least one field: an empty line gives one empty field, and a, tab, tab, b
    // gives a, an empty field and b.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// ---- the file ----

struct FileStamp {
  // Device and inode tell which file this is; size and the nanosecond modification and change
  // times catch a file changed in place.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st) {
  auto ns = [](const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
  return {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// The tree last read or written, while the file keeps the same identity: a rename gives every
// write a new inode, so a changed file never matches.
struct ReadCache {
  std::mutex mutex;
  std::string path;
  FileStamp stamp;
  // Shared and immutable: a reader keeps its tree even after a later write caches another.
  std::shared_ptr<const RegistryTree> tree;
};
ReadCache& Cache() {
  static ReadCache cache;
  return cache;
}

void Remember(const std::string& path, const FileStamp& stamp, std::shared_ptr<const RegistryTree> tree) {
  ReadCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.path = path;
  cache.stamp = stamp;
  cache.tree = std::move(tree);
}

std::shared_ptr<const RegistryTree> ReadTree(const std::string& path) {
  struct stat st{};
  // A missing file reads as an empty tree, which is not cached; any other stat failure is raised.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::make_shared<const RegistryTree>();
    StoreFailure(path, std::string("cannot be read: ") + std::strerror(errno));
  }
  // A folder or a pipe in its place would fail or block the read.
  if (!S_ISREG(st.st_mode)) StoreFailure(path, "cannot be read: it is not a regular file");
  FileStamp stamp = StampOf(st);
  {
    ReadCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // A hit needs the same path and an identical stamp, and hands out the cached tree itself.
    if (cache.tree && cache.path == path && cache.stamp == stamp) return cache.tree;
  }
  std::string text;
  try {
    text = ReadFileBytes(path);
  } catch (const Failure& e) {
    StoreFailure(path, "cannot be read: " + e.description());
  }
  // Should the file have been replaced since the stat, the stamp is stale and the next read
  // simply parses again.
  auto tree = std::make_shared<const RegistryTree>(RegistryTree::Parse(text, path));
  Remember(path, stamp, tree);
  return tree;
}

void MakeFolders(const std::string& dir) {
  // Each prefix ending before a "/" is created, then the whole path, with mode 0700, accepting
  // existing folders: "/a/b" creates "/a" then "/a/b"; starting at 1 skips the bare root.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    std::string prefix = dir.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      Raise(kErrSettingsStore, "The settings folder " + prefix + " cannot be created: " + std::strerror(errno));
  }
}

// Held for the whole read-change-write; a lock file of its own because every write replaces the
// settings file's inode.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::string& lockPath) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
      Raise(kErrSettingsStore, "The settings lock file " + lockPath + " cannot be opened: " + std::strerror(errno));
    // flock waits while another holder has the lock; a signal interrupting the wait only restarts
    // it.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd_);
      Raise(kErrSettingsStore, "The settings lock file " + lockPath + " cannot be locked: " + std::strerror(err));
    }
  }
  ~ExclusiveLock() { ::close(fd_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// ---- keys and values ----

const RegKey* RegKey::FindSubKey(std::string_view keyName) const {
  auto it = FindNamed(subkeys, keyName, KeyName);
  return it == subkeys.end() ? nullptr : &*it;
}

RegKey* RegKey::FindSubKey(std::string_view keyName) {
  return const_cast<RegKey*>(std::as_const(*this).FindSubKey(keyName));
}

const RegValue* RegKey::FindValue(std::string_view valueName) const {
  auto it = FindNamed(values, valueName, ValueName);
  return it == values.end() ? nullptr : &it->second;
}

// An empty path yields the top key itself; a path with an empty name yields nullptr.
const RegKey* RegistryTree::FindKey(std::string_view path) const {
  auto names = SplitPath(path);
  if (!names) return nullptr;
  const RegKey* key = &top_;
  for (std::string_view name : *names)
    if (!(key = key->FindSubKey(name))) return nullptr;
  return key;
}

RegKey& RegistryTree::CreateKey(std::string_view path) {
  auto names = SplitPath(path);
  if (!names) Raise(kErrInvalidCall, "Invalid registry key path \"" + std::string(path) + "\": a key name is empty");
  RegKey* key = &top_;
  for (std::string_view name : *names) {
    RegKey* sub = key->FindSubKey(name);
    if (!sub) {
      // Missing keys are appended in order, so A\B on an empty tree makes A and then B under it;
      // adding a key can move its siblings in memory, so references into the same subkeys must not
      // be kept across it.
      key->subkeys.push_back(RegKey{std::string(name), {}, {}});
      sub = &key->subkeys.back();
    }
    key = sub;
  }
  return *key;
}

bool RegistryTree::DeleteKey(std::string_view path) {
  size_t sep = path.rfind('\\');
  std::string_view parentPath = sep == std::string_view::npos ? std::string_view() : path.substr(0, sep);
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  auto* parent = const_cast<RegKey*>(FindKey(parentPath));
  if (name.empty() || !parent) return false;
  auto it = FindNamed(parent->subkeys, name, KeyName);
  if (it == parent->subkeys.end()) return false;
  parent->subkeys.erase(it);
  return true;
}

const RegValue* RegistryTree::GetValue(std::string_view path, std::string_view valueName) const {
  const RegKey* key = FindKey(path);
  return key ? key->FindValue(valueName) : nullptr;
}

void RegistryTree::SetValue(std::string_view path, std::string_view valueName, RegValue value) {
  RegKey& key = CreateKey(path);
  // An empty path gives the top key, whose values Serialize never writes, so they are refused.
  if (&key == &top_) Raise(kErrInvalidCall, "A registry value needs a key");
  auto it = FindNamed(key.values, valueName, ValueName);
  // A new name is appended; an existing one keeps its spelling and place and only its content
  // changes.
  if (it == key.values.end())
    key.values.emplace_back(std::string(valueName), std::move(value));
  else
    it->second = std::move(value);
}

bool RegistryTree::DeleteValue(std::string_view path, std::string_view valueName) {
  auto* key = const_cast<RegKey*>(FindKey(path));
  if (!key) return false;
  auto it = FindNamed(key->values, valueName, ValueName);
  if (it == key->values.end()) return false;
  key->values.erase(it);
  return true;
}

std::vector<std::string> RegistryTree::SubKeyNames(std::string_view path) const {
  std::vector<std::string> names;
  if (const RegKey* key = FindKey(path))
    for (const RegKey& sub : key->subkeys) names.push_back(sub.name);
  return names;
}

std::vector<std::string> RegistryTree::ValueNames(std::string_view path) const {
  std::vector<std::string> names;
  if (const RegKey* key = FindKey(path))
    for (const auto& value : key->values) names.push_back(value.first);
  return names;
}

// ---- the settings file text ----
//
//   # backroom settings 1
//   K<TAB>name<TAB>name...      a key, by its full path
//   T<TAB>name<TAB>text         a value of the key above: text,
//   N<TAB>name<TAB>decimal      32-bit number,
//   B<TAB>name<TAB>hex          or bytes
//   # end
//
// Names and texts escape "\", tab, CR, LF and other control characters.

std::string RegistryTree::Serialize() const {
  std::string out(kFirstLine);
  out += '\n';
  for (const RegKey& sub : top_.subkeys) {
    std::string path = "\t";
    Escape(path, sub.name);
    WriteKey(out, sub, path);
  }
  out += kEndLine;
  out += '\n';
  return out;
}

RegistryTree RegistryTree::Parse(std::string_view text, const std::string& fileName) {
  // Three checks come before any line is read: empty text, the first line and UTF-8 validity, each
  // with its own message.
  if (text.empty()) StoreFailure(fileName, "is empty: it was cut short or is not a settings file");
  if (!text.starts_with(std::string(kFirstLine) + "\n"))
    StoreFailure(fileName, "is not a backroom settings file: its first line is not \"" + std::string(kFirstLine) + "\"");
  if (!IsValidUtf8(text)) StoreFailure(fileName, "is damaged: it is not UTF-8 text");

  RegistryTree tree;
  std::string keyPath;
  bool inKey = false;
  size_t lineNo = 1;
  size_t pos = kFirstLine.size() + 1;
  while (pos < text.size()) {
    ++lineNo;
    size_t nl = text.find('\n', pos);
    // Text left without a final LF stops the loop and falls through to the truncated failure.
    if (nl == std::string_view::npos) break;  // an unfinished last line: cut short
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    auto damaged = [&](const std::string& why) {
      StoreFailure(fileName, "is damaged at line " + std::to_string(lineNo) + ": " + why);
    };
    if (line == kEndLine) {
      // The end line must be the last thing in the file; anything after it counts as damage.
      if (pos != text.size()) damaged("text follows the end line");
      return tree;
    }
    auto fields = SplitFields(line);
    if (fields[0] == "K") {
      if (fields.size() < 2) damaged("a key line without a key name");
      keyPath.clear();
      for (size_t i = 1; i < fields.size(); ++i) {
        auto name = Unescape(fields[i]);
        if (!name || name->empty() || name->find('\\') != std::string::npos) damaged("a bad key name");
        if (i > 1) keyPath += '\\';
        keyPath += *name;
      }
      tree.CreateKey(keyPath);
      inKey = true;
    } else if (fields[0] == "T" || fields[0] == "N" || fields[0] == "B") {
      if (!inKey) damaged("a value before any key");
      if (fields.size() != 3) damaged("a value line without exactly a name and a value");
      auto name = Unescape(fields[1]);
      if (!name) damaged("a bad value name");
      RegValue value;
      if (fields[0] == "T") {
        auto t = Unescape(fields[2]);
        if (!t) damaged("a bad text value");
        value = RegValue::Text(std::move(*t));
      } else if (fields[0] == "N") {
        std::uint32_t n = 0;
        auto [end, ec] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), n);
        // from_chars into an unsigned 32-bit number rejects a sign, a value above 4294967295, an
        // empty field and trailing text.
        if (ec != std::errc() || end != fields[2].data() + fields[2].size() || fields[2].empty())
          damaged("a bad number value");
        value = RegValue::Number(n);
      } else {
        auto b = FromHex(fields[2]);
        if (!b) damaged("a bad bytes value");
        value = RegValue::Bytes(std::move(*b));
      }
      // A second line with the same value name, in any case, replaces the first.
      tree.SetValue(keyPath, *name, std::move(value));
    } else {
      damaged("an unknown kind of line");
    }
  }
  StoreFailure(fileName, "is truncated: its end line \"" + std::string(kEndLine) + "\" is missing");
}

// ---- the store ----

std::string SettingsFilePath() {
  // A non-empty BACKROOM_SETTINGS names the file outright; otherwise it is backroom/settings under
  // XDG_CONFIG_HOME or HOME/.config, so HOME=/home/u alone gives
  // /home/u/.config/backroom/settings.
  if (const char* path = std::getenv("BACKROOM_SETTINGS"); path && *path) return path;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      // Without HOME the account's home folder from the password database is used, or "" when
      // there is none, giving /.config.
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "";
    }
    config = std::string(home) + "/.config";
  }
  return config + "/backroom/settings";
}

// A private copy the caller may change; the file changes only through UpdateRegistry.
RegistryTree LoadRegistry() { return *ReadTree(SettingsFilePath()); }

std::shared_ptr<const RegistryTree> CurrentRegistry() { return ReadTree(SettingsFilePath()); }

void UpdateRegistry(const std::function<void(RegistryTree&)>& change) {
  const std::string path = SettingsFilePath();
  MakeFolders(GetPath(path));
  // Taking the lock before reading makes concurrent updates run one after another, so none
  // overwrites another's change.
  ExclusiveLock lock(path + ".lock");
  // The change works on a copy, so trees already handed to readers never change.
  auto tree = std::make_shared<RegistryTree>(*ReadTree(path));
  // If change raises, nothing is written and the lock is released as the guard is destroyed.
  change(*tree);
  try {
    ReplaceFileAtomically(path, tree->Serialize(), 0600);
  } catch (const Failure& e) {
    StoreFailure(path, "cannot be written: " + e.description());
  }
  struct stat st{};
  // The stamp of the new file lets the next read reuse the written tree; if stat fails the next
  // read parses the file again.
  if (::stat(path.c_str(), &st) == 0) Remember(path, StampOf(st), std::move(tree));
}

}  // namespace backroom
