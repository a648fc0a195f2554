// COM on the main thread: OleInitialize at module start-up, and the InitComObj start-up hook
// that makes the thread a single-threaded apartment with CoInitialize. Main thread only.
#include <objbase.h>
#include <ole2.h>

#include "runtime/application.h"
#include "runtime/windows/platform_win.h"

namespace runtime {

namespace {

bool ole_initialized = false;
bool hook_installed = false;
bool com_initialized = false;  // InitComObj's CoInitialize succeeded and is not yet undone

}  // namespace

void InitComModule() {
  if (!ole_initialized) {
    // Never undone: COM stays available to the end of the process.
    OleInitialize(nullptr);
    ole_initialized = true;
  }
  if (!hook_installed) {
    std::function<void()> previous = InitProc;
    InitProc = [previous] {
      if (previous)
        previous();
      InitComObj();
    };
    hook_installed = true;
  }
}

void InitComObj() {
  if (com_initialized)
    return;
  com_initialized = SUCCEEDED(CoInitialize(nullptr));
}

void DoneComObj() {
  if (!com_initialized)
    return;
  com_initialized = false;
  CoUninitialize();
}

}  // namespace runtime
