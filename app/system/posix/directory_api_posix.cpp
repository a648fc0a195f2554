#include <sys/stat.h>

#include <cerrno>

#include "app/system/directory_api.h"

namespace app {

namespace {

TPathAttributes FromStat(int result, const struct stat& info) {
  TPathAttributes attributes;
  if (result != 0) {
    attributes.error = errno;
    return attributes;
  }
  attributes.readable = true;
  attributes.directory = S_ISDIR(info.st_mode);
  attributes.link = S_ISLNK(info.st_mode);
  return attributes;
}

class TPosixDirectoryApi final : public IDirectoryApi {
 public:
  TPathAttributes Attributes(const std::string& path) override {
    struct stat info {};
    const int result = ::lstat(path.c_str(), &info);
    return FromStat(result, info);
  }
  TPathAttributes FollowLink(const std::string& path) override {
    struct stat info {};
    const int result = ::stat(path.c_str(), &info);
    return FromStat(result, info);
  }
  bool MeansAbsent(int error) const override {
    switch (error) {
      case ENOENT:
      case ENOTDIR:
      case ENAMETOOLONG:
      case ELOOP:
      case ENODEV:
      case ENXIO:
      case EINVAL:
        return true;
      default:
        return false;
    }
  }
  bool MakeDirectory(const std::string& path) override { return ::mkdir(path.c_str(), 0777) == 0; }
};

}  // namespace

IDirectoryApi& SystemDirectoryApi() {
  static TPosixDirectoryApi api;
  return api;
}

}  // namespace app
