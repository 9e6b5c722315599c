#pragma once
// A small registry: a tree of keys addressed by path ("HKEY_CURRENT_USER\Software\..."), each key
// holding named values of type text, 32-bit number or bytes. Names are matched without regard to
// case and keep the spelling they were created with. The tree lives in one file per user
// (SettingsFilePath); every change is made under an exclusive lock and written atomically, so
// programs sharing the file never lose each other's writes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backroom {

// Value types, numbered as the Windows registry numbers them.
enum class RegType : int { Text = 1, Bytes = 3, Number = 4 };

struct RegValue {
  RegType type = RegType::Text;
  std::string text;          // RegType::Text (UTF-8)
  std::uint32_t number = 0;  // RegType::Number
  std::string bytes;         // RegType::Bytes

  static RegValue Text(std::string t) { return {RegType::Text, std::move(t), 0, {}}; }
  static RegValue Number(std::uint32_t n) { return {RegType::Number, {}, n, {}}; }
  static RegValue Bytes(std::string b) { return {RegType::Bytes, {}, 0, std::move(b)}; }
  bool operator==(const RegValue&) const = default;
};

// One key: its values and subkeys in the order they were created.
struct RegKey {
  std::string name;
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<RegKey> subkeys;

  const RegKey* FindSubKey(std::string_view keyName) const;
  RegKey* FindSubKey(std::string_view keyName);
  const RegValue* FindValue(std::string_view valueName) const;
};

// The tree in memory. A path is key names joined by "\" ("" is the top, which holds no values);
// a path with an empty name in it names no key.
class RegistryTree {
 public:
  const RegKey* FindKey(std::string_view path) const;
  bool KeyExists(std::string_view path) const { return FindKey(path) != nullptr; }
  // Creates the key and every missing key above it; raises kErrInvalidCall for an empty name.
  RegKey& CreateKey(std::string_view path);
  // Deletes the key with all its subkeys; false when there is no such key.
  bool DeleteKey(std::string_view path);

  // nullptr when the key or the value does not exist.
  const RegValue* GetValue(std::string_view path, std::string_view valueName) const;
  // Creates the key when missing; an existing value keeps the spelling of its name.
  void SetValue(std::string_view path, std::string_view valueName, RegValue value);
  bool DeleteValue(std::string_view path, std::string_view valueName);

  // Names in stored order; empty when the key does not exist.
  std::vector<std::string> SubKeyNames(std::string_view path) const;
  std::vector<std::string> ValueNames(std::string_view path) const;

  bool empty() const { return top_.subkeys.empty(); }
  const RegKey& top() const { return top_; }

  // The settings file text, and back. Parse raises Failure(kErrSettingsStore) naming fileName and
  // the reason when the text is not a whole settings file.
  std::string Serialize() const;
  static RegistryTree Parse(std::string_view text, const std::string& fileName);

 private:
  RegKey top_;
};

// $BACKROOM_SETTINGS, else $XDG_CONFIG_HOME/backroom/settings, else ~/.config/backroom/settings.
std::string SettingsFilePath();

// The current tree. A missing file is an empty tree; a file that cannot be read or is not a
// settings file raises a Failure (kErrSettingsStore) that names the file and the reason.
RegistryTree LoadRegistry();
// The same tree without a copy, kept while the file is unchanged: for frequent reads.
std::shared_ptr<const RegistryTree> CurrentRegistry();
// Runs change on the current tree under the exclusive lock and writes the result back atomically
// (temporary file, fsync, rename, mode 0600). A file that cannot be read or is not ours is never
// overwritten: the Failure reaches the caller. When change raises, nothing is written.
void UpdateRegistry(const std::function<void(RegistryTree&)>& change);



}  // namespace backroom
