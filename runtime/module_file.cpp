#include "runtime/module_file.h"

#include "runtime/file_name.h"

namespace runtime {

std::string ModuleFileName() {
  const std::string path = ModuleFilePath();
  if (path.empty())
    return "unknown";
  return PathToUtf8(PathFromUtf8(path).filename());
}

}  // namespace runtime
