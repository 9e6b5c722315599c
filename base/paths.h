#pragma once
// File and folder tests and path splitting. Both "\" and "/" are separators.
#include <optional>
#include <string>
#include <string_view>

namespace backroom {

bool DirExists(const std::string& path);
bool FileExists(const std::string& path);
std::string GetPath(const std::string& path);
std::string GetFileName(const std::string& path);
std::string GetFileNameNoExt(const std::string& path);
std::string GetFileExt(const std::string& path);
std::string AddTrailSep(const std::string& text, const std::string& sep);

// Reads a whole file as bytes; raises a Failure when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Writes all of data to an open descriptor (retrying short writes); false with errno set on failure.
bool WriteAllToFd(int fd, std::string_view data);
// Replaces the file's content at once: a temporary file in the same folder, fsync, rename, folder
// fsync. Readers see the old or the new file, never a part. The new file gets mode (0600 for
// secrets) or, without one, the mode of the file it replaces (0644 for a new file). Raises on failure.
void ReplaceFileAtomically(const std::string& path, std::string_view data, std::optional<unsigned> mode = std::nullopt);

}  // namespace backroom
