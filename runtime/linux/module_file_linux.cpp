#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/module_file.h"

namespace runtime {

std::string ModuleFilePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0)
      return {};
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    buffer.resize(buffer.size() * 2);  // possibly cut: try a larger buffer
  }
}

}  // namespace runtime
