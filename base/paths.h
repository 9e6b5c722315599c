#pragma once
// File and folder tests and path splitting. Both "\" and "/" are separators.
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

}  // namespace backroom
