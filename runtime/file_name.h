#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace runtime {

// Characters that end a file name's extension search, with the platform's path delimiters:
// on Windows ".\\:" (dot, backslash, drive colon), on Linux "./".
extern const std::string_view kExtensionDelimiters;
// Characters that separate directories: "\\:" on Windows, "/" on Linux.
extern const std::string_view kPathDelimiters;

// The extension of `file_name`: found at the last character that is one of `delimiters`; when
// that is a dot, the extension runs from it to the end, dot included, otherwise it is empty.
// "C:\pics\a.b\name" has none on Windows, "name." has ".".
std::string ExtractFileExt(std::string_view file_name,
                           std::string_view delimiters = kExtensionDelimiters);
// The directory part of `file_name` up to and including its last path delimiter ("" if none).
std::string ExtractFilePath(std::string_view file_name,
                            std::string_view delimiters = kPathDelimiters);
// The name after the last path delimiter.
std::string ExtractFileName(std::string_view file_name,
                            std::string_view delimiters = kPathDelimiters);
// The absolute form of `file_name` (through the file-system seam).
std::string ExpandFileName(const std::string& file_name);

// A UTF-8 path as a std::filesystem::path, and back. Made explicitly: on Windows a path made
// from a std::string reads it in the ANSI code page, not as UTF-8.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace runtime
