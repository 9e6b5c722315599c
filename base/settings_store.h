#pragma once
// The settings store: text values addressed by application, section and key (names matched
// without regard to case), the subtree under kSettingsRoot of the registry.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backroom {

inline constexpr std::string_view kSettingsRoot =
    "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings";

// The stored text, or defaultValue when the key, section or application does not exist.
// Raises a Failure when the settings file cannot be read or is not ours.
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue = "");
// The stored text, or nullopt when there is none (a value that is not text counts as none).
std::optional<std::string> FindSetting(const std::string& app, const std::string& section,
                                       const std::string& key);
// Creates what is missing; names must not be empty (kErrInvalidCall). Raises a Failure when the
// store cannot be written.
void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value);
// Removes a key, a section with its keys, or a whole application. Removing what does not exist
// raises a Failure (kErrInvalidCall), as the Windows store does.
void DeleteSetting(const std::string& app, const std::optional<std::string>& section = std::nullopt,
                   const std::optional<std::string>& key = std::nullopt);

struct SettingEntry {
  std::string app, section, key, value;
};
// Every entry in stored order; entries of the application ID_KIT only when includeIdKit. A value
// that is not text is listed as text (a number in decimal, bytes as ANSI text without NULs).
std::vector<SettingEntry> ListSettings(bool includeIdKit);

// Settings backup file: "app,section,key,value" lines in the ANSI code page, CR LF; ID_KIT never written.
bool bmRegistry_GetCurrentKeyToFile(const std::string& path);
// Restores a backup: deletes VA3, ZO35 and DIDiraRAZ first, then writes every line's entry. The
// whole file is checked first and applied in one change, so a bad line changes nothing.
bool bmRegistry_LoadRegistry(const std::string& path);

}  // namespace backroom
