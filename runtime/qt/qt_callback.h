#pragma once

#include <exception>
#include <utility>

#include "runtime/object.h"

namespace runtime {

// Qt must never see an exception pass through its frames. Every callback that Qt calls into
// (event(), timer events, posted events) runs its work through GuardQtCallback. Main thread
// only: the deferred slot below is touched by the main thread alone.

// Which Sender an escaping Exception is reported with.
enum class TCallbackSender {
  Exception,  // the exception object itself (window event handling)
  None,       // no Sender (timer callbacks)
};

// Call from inside a catch block of a Qt callback. An Exception (or descendant) goes to
// Application->HandleException; anything else, or any exception when there is no application
// object, is kept and raised again by RethrowDeferredException once the loop has left Qt.
void ReportQtCallbackException(TCallbackSender sender) noexcept;

template <typename F>
void GuardQtCallback(TCallbackSender sender, F&& work) noexcept {
  try {
    std::forward<F>(work)();
  } catch (...) {
    ReportQtCallbackException(sender);
  }
}

// Raises the first exception kept by ReportQtCallbackException since the last call, if any.
// Called by the platform's loop right after Qt's dispatcher returns.
void RethrowDeferredException();

// True when an exception is kept and not yet raised again.
bool HasDeferredException();

}  // namespace runtime
