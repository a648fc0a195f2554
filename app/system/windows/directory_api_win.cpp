#include <windows.h>

#include "app/system/directory_api.h"
#include "runtime/windows/wide_text.h"

namespace app {

namespace {

class TWinDirectoryApi final : public IDirectoryApi {
 public:
  TPathAttributes Attributes(const std::string& path) override {
    TPathAttributes attributes;
    const DWORD bits = GetFileAttributesW(runtime::Utf8ToUtf16(path).c_str());
    if (bits == INVALID_FILE_ATTRIBUTES) {
      attributes.error = static_cast<int>(GetLastError());
      return attributes;
    }
    attributes.readable = true;
    attributes.directory = (bits & FILE_ATTRIBUTE_DIRECTORY) != 0;
    attributes.link = (bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return attributes;
  }
  TPathAttributes FollowLink(const std::string& path) override {
    TPathAttributes attributes = Attributes(path);
    if (!attributes.readable)
      return attributes;
    HANDLE file = CreateFileW(runtime::Utf8ToUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      attributes.readable = false;
      attributes.error = static_cast<int>(GetLastError());
      return attributes;
    }
    CloseHandle(file);
    // The link's own directory attribute decides.
    return attributes;
  }
  bool MeansAbsent(int error) const override {
    switch (error) {
      case ERROR_FILE_NOT_FOUND:  // 2
      case ERROR_PATH_NOT_FOUND:  // 3
      case ERROR_INVALID_NAME:    // 123
      case ERROR_BAD_PATHNAME:    // 161
      case ERROR_BAD_NETPATH:     // 53
      case ERROR_NOT_READY:       // 21
      case ERROR_BAD_NET_NAME:    // 67
        return true;
      default:
        return false;
    }
  }
  bool MakeDirectory(const std::string& path) override {
    return CreateDirectoryW(runtime::Utf8ToUtf16(path).c_str(), nullptr) != FALSE;
  }
};

}  // namespace

IDirectoryApi& SystemDirectoryApi() {
  static TWinDirectoryApi api;
  return api;
}

}  // namespace app
