#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace testsupport {

// A new, empty directory for one test, under `parent` (the system's temporary directory by
// default), removed with everything in it when the object goes. Names are unique across the
// processes of a parallel test run.
class TScratchDir {
 public:
  explicit TScratchDir(std::string_view stem,
                       const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : path_(parent / UniqueName(stem)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  ~TScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& Path() const { return path_; }
  // `name` inside the directory.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  static std::string UniqueName(std::string_view stem) {
    static const std::uint32_t process_salt = std::random_device{}();
    static std::atomic<std::uint32_t> counter{0};
    return std::string(stem) + "_" + std::to_string(process_salt) + "_" +
           std::to_string(counter.fetch_add(1));
  }

  std::filesystem::path path_;
};

}  // namespace testsupport
