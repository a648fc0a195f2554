#include "runtime/module_file.h"

#include <string_view>

namespace runtime {

namespace {

// The system writes its own separator; on Windows a path may also hold the other one.
#ifdef _WIN32
constexpr std::string_view kModulePathDelimiters = "\\/";
#else
constexpr std::string_view kModulePathDelimiters = "/";
#endif

}  // namespace

std::string ModuleFileName() {
  const std::string path = ModuleFilePath();
  if (path.empty())
    return "unknown";
  const std::size_t separator = path.find_last_of(kModulePathDelimiters);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace runtime
