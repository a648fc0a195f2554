#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/system/directory_api.h"
#include "runtime/file_system.h"
#include "runtime/safe_file_save.h"

namespace app_test {

// The real file system with some absolute places moved into a test's scratch directory: the
// program's fixed data directory and its own directory. Paths under a mapped place are handed to
// the system with the scratch directory instead; the program sees and reports its own paths.
// Installed as the runtime's file system and safe save system (the picture files) and the
// directory calls of the save location. Main thread only.
class TRedirectedFiles final : public runtime::IFileSystem,
                               public runtime::ISafeSaveSystem,
                               public app::IDirectoryApi {
 public:
  // Paths starting with `from` (followed by a separator or nothing) go under `to` instead.
  void Map(std::string from, std::string to) { maps_.emplace_back(std::move(from), std::move(to)); }
  // The system path of `path`.
  std::string Resolve(const std::string& path) const;

  // runtime::IFileSystem
  std::unique_ptr<runtime::IFile> Open(const std::string& file_name, runtime::TFileMode mode,
                                       std::string& error_text) override;
  bool Rename(const std::string& from, const std::string& to, std::string& error_text) override;
  bool Remove(const std::string& file_name) override;
  bool FileExists(const std::string& file_name) override;
  std::string ExpandFileName(const std::string& file_name) override;

  // runtime::ISafeSaveSystem
  std::string FollowLinks(const std::string& file_name) override;
  runtime::TFileFacts Facts(const std::string& file_name) override;
  bool GiveFacts(runtime::IFile& file, const runtime::TFileFacts& facts,
                 std::string& error_text) override;
  bool FlushToDisk(runtime::IFile& file) override;
  bool Names(const std::string& file_name, runtime::IFile& file) override;

  // app::IDirectoryApi
  app::TPathAttributes Attributes(const std::string& path) override;
  app::TPathAttributes FollowLink(const std::string& path) override;
  bool MeansAbsent(int error) const override;
  bool MakeDirectory(const std::string& path) override;

 private:
  bool Mapped(const std::string& path) const;
  std::vector<std::pair<std::string, std::string>> maps_;
};

}  // namespace app_test
