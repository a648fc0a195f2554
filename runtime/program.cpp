#include "runtime/program.h"

#include <cstdio>
#include <exception>

#include "runtime/application.h"
#include "runtime/error_reporting.h"
#include "runtime/main_thread_call_queue.h"

namespace runtime {

int RunProgram(const std::function<std::unique_ptr<TPlatform>()>& create_platform,
               const std::function<void()>& entry, const std::vector<TModuleStep>& modules,
               const TPlainBoxProc& show_plain_box) {
  InitThreadModule();
  int exit_code = 0;
  std::unique_ptr<TPlatform> platform;
  // Shows an error that ended (part of) the program in the plain "Application Error" box.
  auto report = [&platform, &exit_code, &show_plain_box](const std::exception_ptr& failure) {
    exit_code = 1;
    const std::string text = ApplicationErrorTextFor(failure);
    try {
      if (platform) {
        platform->ShowApplicationErrorBox(text);
      } else if (show_plain_box) {
        show_plain_box(text);
      } else {
        std::fputs(text.c_str(), stderr);
      }
      return;
    } catch (...) {
    }
    // The box itself failed: the standard error stream is all that is left.
    std::fputs(text.c_str(), stderr);
  };

  std::size_t started = 0;
  try {
    platform = create_platform();
    for (const TModuleStep& module : modules) {
      if (module.startup)
        module.startup();
      ++started;
    }
    if (entry)
      entry();
  } catch (...) {
    report(std::current_exception());
  }

  try {
    RunExitProcs();
  } catch (...) {
    report(std::current_exception());
  }
  for (std::size_t i = started; i-- > 0;) {
    try {
      if (modules[i].shutdown)
        modules[i].shutdown();
    } catch (...) {
      report(std::current_exception());
    }
  }
  platform.reset();  // destroys Application, which clears its hooks
  DoneThreadModule();
  return exit_code;
}

}  // namespace runtime
