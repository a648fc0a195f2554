// COM on the main thread: a single-threaded apartment at module start-up (COM alone: the
// program uses none of OLE's own services, whose set-up OleInitialize would add), and the
// InitComObj start-up hook that makes the thread a single-threaded apartment with
// CoInitialize. Main thread only.
#include <objbase.h>

#include "runtime/application.h"
#include "runtime/windows/platform_win.h"

namespace runtime {

namespace {

bool apartment_entered = false;
bool hook_installed = false;
bool com_initialized = false;  // InitComObj's CoInitialize succeeded and is not yet undone

}  // namespace

void InitComModule() {
  if (!apartment_entered) {
    // Never undone: COM stays available to the end of the process.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    apartment_entered = true;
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
