#pragma once

#include <string>

namespace app {

// Whether `path` names a directory, through DirectoryApi():
// 1. the path's attributes; when they cannot be read, the path is absent only for the errors
//    that mean "not there" (IDirectoryApi::MeansAbsent), present for any other;
// 2. not a link: present exactly when it is a directory (a plain file of that name is absent);
// 3. a link, with `follow_link`: absent when its target cannot be reached, else present exactly
//    when the directory flag is set (the link's own on Windows, the target's on Linux).
//    Without `follow_link` the link's own directory flag decides.
bool DirectoryExists(const std::string& path, bool follow_link = true);

// Creates `path` and any missing parents; true on success. An empty path raises
// runtime::EInOutError "Unable to create directory". One trailing separator is ignored; a path
// that exists as a directory succeeds at once; a root (shorter than three characters, or its
// own parent) is created directly.
bool ForceDirectories(const std::string& path);

// The path up to its last separator, without it (a root keeps its separator: "C:\", "/").
std::string ExtractFileDir(const std::string& path);

}  // namespace app
