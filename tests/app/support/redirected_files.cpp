#include "app/support/redirected_files.h"

#include "runtime/file_name.h"

namespace app_test {

namespace {

bool StartsWithPlace(const std::string& path, const std::string& place) {
  if (path.compare(0, place.size(), place) != 0)
    return false;
  return path.size() == place.size() ||
         runtime::kPathDelimiters.find(path[place.size()]) != std::string_view::npos ||
         runtime::kPathDelimiters.find(place.back()) != std::string_view::npos;
}

}  // namespace

bool TRedirectedFiles::Mapped(const std::string& path) const {
  for (const auto& [from, to] : maps_) {
    if (StartsWithPlace(path, from))
      return true;
  }
  return false;
}

std::string TRedirectedFiles::Resolve(const std::string& path) const {
  for (const auto& [from, to] : maps_) {
    if (StartsWithPlace(path, from))
      return to + path.substr(from.size());
  }
  return path;
}

std::unique_ptr<runtime::IFile> TRedirectedFiles::Open(const std::string& file_name,
                                                       runtime::TFileMode mode,
                                                       std::string& error_text) {
  return runtime::SystemFileSystem().Open(Resolve(file_name), mode, error_text);
}

bool TRedirectedFiles::Rename(const std::string& from, const std::string& to,
                              std::string& error_text) {
  return runtime::SystemFileSystem().Rename(Resolve(from), Resolve(to), error_text);
}

bool TRedirectedFiles::Remove(const std::string& file_name) {
  return runtime::SystemFileSystem().Remove(Resolve(file_name));
}

bool TRedirectedFiles::FileExists(const std::string& file_name) {
  return runtime::SystemFileSystem().FileExists(Resolve(file_name));
}

std::string TRedirectedFiles::ExpandFileName(const std::string& file_name) {
  // A mapped place is absolute already; the program's own spelling is what it reports.
  return Mapped(file_name) ? file_name : runtime::SystemFileSystem().ExpandFileName(file_name);
}

std::string TRedirectedFiles::FollowLinks(const std::string& file_name) {
  // A name that is no link stays the program's own.
  const std::string resolved = Resolve(file_name);
  const std::string followed = runtime::PlatformSafeSaveSystem().FollowLinks(resolved);
  return followed == resolved ? file_name : followed;
}

runtime::TFileFacts TRedirectedFiles::Facts(const std::string& file_name) {
  return runtime::PlatformSafeSaveSystem().Facts(Resolve(file_name));
}

bool TRedirectedFiles::GiveFacts(runtime::IFile& file, const runtime::TFileFacts& facts,
                                 std::string& error_text) {
  return runtime::PlatformSafeSaveSystem().GiveFacts(file, facts, error_text);
}

bool TRedirectedFiles::FlushToDisk(runtime::IFile& file) {
  return runtime::PlatformSafeSaveSystem().FlushToDisk(file);
}

bool TRedirectedFiles::Names(const std::string& file_name, runtime::IFile& file) {
  return runtime::PlatformSafeSaveSystem().Names(Resolve(file_name), file);
}

app::TPathAttributes TRedirectedFiles::Attributes(const std::string& path) {
  return app::SystemDirectoryApi().Attributes(Resolve(path));
}

app::TPathAttributes TRedirectedFiles::FollowLink(const std::string& path) {
  return app::SystemDirectoryApi().FollowLink(Resolve(path));
}

bool TRedirectedFiles::MeansAbsent(int error) const {
  return app::SystemDirectoryApi().MeansAbsent(error);
}

bool TRedirectedFiles::MakeDirectory(const std::string& path) {
  return app::SystemDirectoryApi().MakeDirectory(Resolve(path));
}

}  // namespace app_test
