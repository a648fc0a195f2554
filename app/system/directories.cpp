#include "app/system/directories.h"

#include "app/system/directory_api.h"
#include "runtime/exception.h"
#include "runtime/file_name.h"

namespace app {

namespace {

IDirectoryApi* installed_api = nullptr;  // not owning

bool IsDelimiter(char c) {
  return runtime::kPathDelimiters.find(c) != std::string_view::npos;
}

}  // namespace

IDirectoryApi& DirectoryApi() {
  return installed_api != nullptr ? *installed_api : SystemDirectoryApi();
}

IDirectoryApi* SetDirectoryApi(IDirectoryApi* api) {
  IDirectoryApi* previous = installed_api;
  installed_api = api;
  return previous;
}

bool DirectoryExists(const std::string& path, bool follow_link) {
  IDirectoryApi& api = DirectoryApi();
  const TPathAttributes attributes = api.Attributes(path);
  if (!attributes.readable)
    return !api.MeansAbsent(attributes.error);
  if (!attributes.link || !follow_link)
    return attributes.directory;
  const TPathAttributes target = api.FollowLink(path);
  return target.readable && target.directory;
}

std::string ExtractFileDir(const std::string& path) {
  const std::size_t at = path.find_last_of(runtime::kPathDelimiters);
  if (at == std::string::npos)
    return {};
  // The separator stays when it ends a root: "/", "C:\\", or the colon of "C:".
  const bool root = at == 0 || path[at] == ':' || path[at - 1] == ':';
  return path.substr(0, root ? at + 1 : at);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty())
    throw runtime::EInOutError("Unable to create directory");
  std::string dir = path;
  if (dir.size() > 1 && IsDelimiter(dir.back()) && dir.back() != ':')
    dir.pop_back();
  if (DirectoryExists(dir))
    return true;
  const std::string parent = ExtractFileDir(dir);
  if (dir.size() < 3 || parent == dir || parent.empty())
    return DirectoryApi().MakeDirectory(dir);
  return ForceDirectories(parent) && DirectoryApi().MakeDirectory(dir);
}

}  // namespace app
