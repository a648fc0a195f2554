#include "runtime/file_system.h"

namespace runtime {

namespace {
IFileSystem* installed_file_system = nullptr;  // not owning
}  // namespace

IFileSystem& FileSystem() {
  return installed_file_system ? *installed_file_system : SystemFileSystem();
}

IFileSystem* SetFileSystem(IFileSystem* file_system) {
  IFileSystem* previous = installed_file_system;
  installed_file_system = file_system;
  return previous;
}

std::string StripErrorText(std::string text) {
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.back());
    if (c <= ' ' || c == '.' || c == 0x7f) {
      text.pop_back();
    } else {
      break;
    }
  }
  return text;
}

}  // namespace runtime
