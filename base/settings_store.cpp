/*
 * Maps application, section and key names onto registry paths under kSettingsRoot, so each setting
 * is a text value of a key two levels below it. Reads use the shared snapshot from
 * CurrentRegistry, and every change runs inside UpdateRegistry, where a raise leaves the file
 * unwritten. The backup functions flatten the store to comma-separated lines and restore them in
 * one change, after ReadBackup has checked the whole file.
 */
#include "base/settings_store.h"

#include "base/codepage.h"
#include "base/error.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/registry.h"
#include "base/text_compare.h"
#include "base/ui.h"

namespace backroom {
namespace {

// For app "VA3" the path is kSettingsRoot followed by "\VA3"; SectionPath adds one more level.
std::string AppPath(const std::string& app) { return std::string(kSettingsRoot) + "\\" + app; }

std::string SectionPath(const std::string& app, const std::string& section) {
  return AppPath(app) + "\\" + section;
}

// Matched without case, so "id_kit" is left out of listings too.
bool IsIdKit(std::string_view app) { return EqualsNoCase(app, "ID_KIT"); }

bool ValidNames(const std::string& app, const std::string& section, const std::string& key) {
  return !app.empty() && !section.empty() && !key.empty();
}

std::string ValueAsText(const RegValue& value) {
  switch (value.type) {
    case RegType::Text: return value.text;
    case RegType::Number: return std::to_string(value.number);
    // NULs are dropped before the ANSI conversion, so bytes "ab" followed by a NUL list as "ab".
    case RegType::Bytes: {
      std::string bytes = value.bytes;
      std::erase(bytes, '\0');
      return FromAnsi(bytes);
    }
  }
  // Reached only for a type outside the three enumerators.
  return "";
}

// Every entry of a backup file, or a Failure naming the first line that is not one.
std::vector<SettingEntry> ReadBackup(const std::string& path) {
  const std::string text = FromAnsi(ReadFileBytes(path));
  std::vector<SettingEntry> entries;
  size_t lineNo = 0;
  // Ends lines at CR LF, a lone CR or a lone LF; empty lines are skipped but still counted, so
  // lineNo matches the file's numbering.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // At the text's end compare sees fewer than two characters, so pos moves past the end and the
    // loop stops.
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++lineNo;
    if (line.empty()) continue;
    std::vector<std::string> fields;
    // Splits at every comma, the last piece running to the line's end; "VA3,Main,Server" gives
    // three fields and so an empty value.
    for (size_t start = 0;;) {
      size_t comma = line.find(',', start);
      fields.emplace_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    const std::string where = "Line " + std::to_string(lineNo) + " of " + path;
    if (fields.size() < 3)
      Raise(kErrInvalidCall, where + " is not application,section,key,value: \"" + std::string(line) +
                                 "\". Nothing was restored.");
    if (!ValidNames(fields[0], fields[1], fields[2]))
      Raise(kErrInvalidCall, where + " has an empty application, section or key name. Nothing was restored.");
    // A value with a comma keeps only its first part: the format cannot hold more.
    entries.push_back({fields[0], fields[1], fields[2], fields.size() > 3 ? fields[3] : ""});
  }
  return entries;
}

}  // namespace

std::optional<std::string> FindSetting(const std::string& app, const std::string& section,
                                       const std::string& key) {
  auto tree = CurrentRegistry();
  const RegValue* value = tree->GetValue(SectionPath(app, section), key);
  // A number or bytes value counts as missing, so GetSetting returns its default for it.
  if (!value || value->type != RegType::Text) return std::nullopt;
  return value->text;
}

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue) {
  return FindSetting(app, section, key).value_or(defaultValue);
}

void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value) {
  if (!ValidNames(app, section, key))
    Raise(kErrInvalidCall, "A setting needs an application, a section and a key name");
  // SetValue creates the section and application keys when they are missing.
  UpdateRegistry([&](RegistryTree& tree) { tree.SetValue(SectionPath(app, section), key, RegValue::Text(value)); });
}

void DeleteSetting(const std::string& app, const std::optional<std::string>& section,
                   const std::optional<std::string>& key) {
  // Each case raises inside the change when its target is absent, so nothing is written; a key
  // given without its section raises as well.
  UpdateRegistry([&](RegistryTree& tree) {
    if (key && section) {
      if (!tree.DeleteValue(SectionPath(app, *section), *key))
        Raise(kErrInvalidCall, "There is no setting " + app + "/" + *section + "/" + *key + " to delete");
    } else if (section && !key) {
      if (!tree.DeleteKey(SectionPath(app, *section)))
        Raise(kErrInvalidCall, "There is no section " + app + "/" + *section + " to delete");
    } else if (!section && !key) {
      if (!tree.DeleteKey(AppPath(app)))
        Raise(kErrInvalidCall, "There is no application " + app + " to delete");
    } else {
      Raise(kErrInvalidCall, "A key to delete needs its section");
    }
  });
}

std::vector<SettingEntry> ListSettings(bool includeIdKit) {
  std::vector<SettingEntry> entries;
  auto tree = CurrentRegistry();
  const RegKey* root = tree->FindKey(kSettingsRoot);
  if (!root) return entries;
  // Only values of keys exactly two levels below the root are listed; values on an application key
  // itself or on deeper keys are skipped.
  for (const RegKey& app : root->subkeys) {
    if (!includeIdKit && IsIdKit(app.name)) continue;
    for (const RegKey& section : app.subkeys)
      for (const auto& [key, value] : section.values)
        entries.push_back({app.name, section.name, key, ValueAsText(value)});
  }
  return entries;
}

bool bmRegistry_GetCurrentKeyToFile(const std::string& path) {
  return Trap("bmRegistry_GetCurrentKeyToFile", Report::Silent, false, [&] {
    const std::vector<SettingEntry> entries = ListSettings(false);
    // An empty store writes no file and gives false.
    if (entries.empty()) return false;
    std::string text;
    for (const SettingEntry& e : entries) text += e.app + "," + e.section + "," + e.key + "," + e.value + "\r\n";
    // Private and whole: the backup holds the FTP password.
    ReplaceFileAtomically(path, ToAnsi(text), 0600);
    return true;
  });
}

bool bmRegistry_LoadRegistry(const std::string& path) {
  return Trap("bmRegistry_LoadRegistry", Report::Shown, false, [&] {
    if (!FileExists(path)) {
      gMsg = "File Not Found:" + path;
      Ui().MsgBox(gMsg, vbOKOnly, AppTitle());
      return false;
    }
    // Checked whole before anything is deleted, and applied as one change: a restore either
    // happens entirely or leaves the store as it was.
    const std::vector<SettingEntry> entries = ReadBackup(path);
    UpdateRegistry([&](RegistryTree& tree) {
      // These three applications are removed whether or not the backup holds them; DeleteKey's
      // false for a missing one is ignored.
      for (const char* app : {"VA3", "ZO35", "DIDiraRAZ"}) tree.DeleteKey(AppPath(app));
      for (const SettingEntry& e : entries) {
        const std::string section = SectionPath(e.app, e.section);
        // SetValue keeps the spelling of an existing name, so deleting first gives the restored
        // name the backup's spelling; the value also moves to the end of the key's order.
        tree.DeleteValue(section, e.key);
        tree.SetValue(section, e.key, RegValue::Text(e.value));
      }
    });
    return true;
  });
}

}  // namespace backroom
