#include "app/system/directories.h"

#include <filesystem>

#include "app/system/directory_api.h"
#include "runtime/exception.h"
#include "runtime/file_name.h"

namespace app {

namespace {

IDirectoryApi* installed_api = nullptr;  // not owning

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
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
  // A root is its own parent and keeps its separator: "/", "C:\\", "C:".
  return runtime::PathToUtf8(runtime::PathFromUtf8(path).parent_path());
}

bool ForceDirectories(const std::string& path) {
  if (path.empty())
    throw runtime::EInOutError("Unable to create directory");
  // One trailing separator goes, a drive root's too ("C:\\" is tested as "C:"); "/" stays.
  std::string name = path;
  if (name.size() > 1 && IsSeparator(name.back()))
    name.pop_back();
  const std::filesystem::path dir = runtime::PathFromUtf8(name);
  if (DirectoryExists(name))
    return true;
  const std::filesystem::path parent = dir.parent_path();
  if (parent.empty() || parent == dir)
    return DirectoryApi().MakeDirectory(name);
  return ForceDirectories(runtime::PathToUtf8(parent)) && DirectoryApi().MakeDirectory(name);
}

}  // namespace app
