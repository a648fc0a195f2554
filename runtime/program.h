#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform.h"

namespace runtime {

// One module of the program with its start-up and shutdown (either may be empty). Modules
// start in list order after the platform exists and shut down in reverse order before the
// platform is destroyed.
struct TModuleStep {
  std::string name;
  std::function<void()> startup;
  std::function<void()> shutdown;
};

// The program's life, in one explicit place, on the main thread:
//   1. the main-thread call queue is set up (this thread becomes the main thread);
//   2. `create_platform` makes the platform (which makes Application);
//   3. every module's start-up, in order;
//   4. `entry` (Initialize, CreateForm, Run);
//   5. the exit procedures, last added first (DoneApplication destroys the forms);
//   6. every started module's shutdown, in reverse order;
//   7. the platform is destroyed (and with it Application and its hooks);
//   8. last, the call queue is torn down.
// An exception escaping steps 2-4 is shown in the "Application Error" box (the exception's
// message with the period rule) and the result is 1; steps 5-8 run all the same. Result 0
// otherwise. Without a platform (its creation failed) the box is `show_plain_box`'s, which by
// default is the system's own box that needs no platform.
using TPlainBoxProc = std::function<void(const std::string& text)>;
int RunProgram(const std::function<std::unique_ptr<TPlatform>()>& create_platform,
               const std::function<void()>& entry, const std::vector<TModuleStep>& modules = {},
               const TPlainBoxProc& show_plain_box = ShowPlainApplicationErrorBox);

}  // namespace runtime
