#include "runtime/file_name.h"

#include "runtime/file_system.h"

namespace runtime {

#ifdef _WIN32
const std::string_view kExtensionDelimiters = ".\\:";
const std::string_view kPathDelimiters = "\\:";
#else
const std::string_view kExtensionDelimiters = "./";
const std::string_view kPathDelimiters = "/";
#endif

std::string ExtractFileExt(std::string_view file_name, std::string_view delimiters) {
  const size_t at = file_name.find_last_of(delimiters);
  if (at == std::string_view::npos || file_name[at] != '.')
    return {};
  return std::string(file_name.substr(at));
}

std::string ExtractFilePath(std::string_view file_name, std::string_view delimiters) {
  const size_t at = file_name.find_last_of(delimiters);
  if (at == std::string_view::npos)
    return {};
  return std::string(file_name.substr(0, at + 1));
}

std::string ExtractFileName(std::string_view file_name, std::string_view delimiters) {
  const size_t at = file_name.find_last_of(delimiters);
  if (at == std::string_view::npos)
    return std::string(file_name);
  return std::string(file_name.substr(at + 1));
}

std::string ExpandFileName(const std::string& file_name) {
  return FileSystem().ExpandFileName(file_name);
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace runtime
