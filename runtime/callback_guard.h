#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "runtime/object.h"

namespace runtime {

// The one policy for errors that escape the callbacks the system calls into (window
// procedures, Qt event handlers, timer callbacks, the wake-up): nothing unwinds through the
// system's frames, and every error is reported, in the order in which they were raised.
//
// - An Exception is reported at once through Application->HandleException, with the
//   exception itself as Sender for window event handling and no Sender for timers; unless
//   earlier errors still wait to be reported, behind which it then waits.
// - Anything else, and an Exception while there is no application object, is kept, and the
//   platform is asked for a report (its wake-up, dispatched by whatever loop runs, a modal
//   box's loop too).
// - Kept errors are reported as soon as the dispatcher that caught them has returned: after
//   each of the platform's passes and waits (the messages sent to the thread inside
//   PeekMessageW included), after a main-thread wait has let sent messages through, and when
//   the requested report arrives. One that is not an Exception is reported with the platform
//   as Sender, as the main loop's own catch would.
//
// Main thread only: the callbacks and loops that use it run there.

enum class TCallbackSender : std::uint8_t {
  Exception,  // window event handling: the exception object itself
  None,       // timer callbacks: no Sender
};

// Applies the policy to the exception being handled; call it from inside a catch block.
void HandleCallbackException(TCallbackSender sender) noexcept;

template <typename F>
void GuardCallback(TCallbackSender sender, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    HandleCallbackException(sender);
  }
}

// The platform that reports kept errors: `loop_sender` is the Sender of those that are not
// Exceptions (not owning), `request_report` posts the platform's wake-up. Set by the platform
// at start-up; cleared at shutdown (only while it is still the one set).
void SetCallbackErrorReporter(TObject* loop_sender, std::function<void()> request_report);
void ClearCallbackErrorReporter(TObject* loop_sender);

// Reports every kept error, oldest first. Without an application object they stay kept. An
// error raised by a report itself (a failing OnException handler) is kept, and the errors
// behind it wait with it, for RaiseCallbackErrors. For points inside callbacks and waits.
void ReportCallbackErrors() noexcept;
// ReportCallbackErrors, then raises the oldest error still kept (no application object, or a
// failing report) out of the caller; the rest stay kept for the next call. For the platform's
// pass and wait, which run outside the system's frames.
void RaiseCallbackErrors();
// Number of kept errors.
std::size_t PendingCallbackErrors();

}  // namespace runtime
