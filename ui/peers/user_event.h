#pragma once

#include <utility>

#include "runtime/application.h"
#include "runtime/exception.h"

namespace ui {

// Runs the portable handling of one thing the user did (a click, a choice, typing, the window
// gaining activation), as every peer reports it. An Exception that escapes ends that handling
// there and is reported by the application's error handling with the exception as sender, the
// way the main loop reports errors of window messages; the program goes on. Anything else, or
// an Exception when there is no application object, passes on to the peer, whose platform
// guard keeps it from the native frames. Main thread only.
template <typename F>
void RunUserEvent(F&& handling) {
  try {
    std::forward<F>(handling)();
  } catch (const runtime::Exception& e) {
    if (runtime::Application == nullptr)
      throw;
    // HandleException reports the exception being handled; the sender is only passed on.
    runtime::Application->HandleException(const_cast<runtime::Exception*>(&e));
  }
}

}  // namespace ui
