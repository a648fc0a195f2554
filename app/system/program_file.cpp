#include "app/system/program_file.h"

#include <utility>

#include "runtime/module_file.h"

namespace app {

namespace {

TProgramFileSource& InstalledSource() {
  static TProgramFileSource source;
  return source;
}

}  // namespace

std::string ProgramFileName() {
  const TProgramFileSource& source = InstalledSource();
  return source ? source() : runtime::ModuleFilePath();
}

TProgramFileSource SetProgramFileSource(TProgramFileSource source) {
  TProgramFileSource previous = std::move(InstalledSource());
  InstalledSource() = std::move(source);
  return previous;
}

std::string ParamStr(int index) {
  return index == 0 ? ProgramFileName() : std::string();
}

}  // namespace app
