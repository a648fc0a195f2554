#include "runtime/callback_guard.h"

#include <deque>
#include <exception>

#include "runtime/application.h"
#include "runtime/exception.h"

namespace runtime {

namespace {

struct TKeptError {
  std::exception_ptr error;
  TCallbackSender sender;
  bool from_report;  // raised by a report: only RaiseCallbackErrors may hand it on
};

struct TPolicyState {
  std::deque<TKeptError> kept;
  TObject* loop_sender = nullptr;  // not owning: the platform
  std::function<void()> request_report;
  bool report_requested = false;
};

TPolicyState& State() {
  static TPolicyState state;
  return state;
}

void Keep(TKeptError error) noexcept {
  TPolicyState& s = State();
  s.kept.push_back(std::move(error));
  if (!s.report_requested && s.request_report) {
    s.report_requested = true;
    try {
      s.request_report();
    } catch (...) {
      // Without the wake-up the error is reported at the next pass all the same.
    }
  }
}

// Reports one error through the application; what the report raises is returned.
std::exception_ptr ReportOne(const TKeptError& entry) noexcept {
  try {
    try {
      std::rethrow_exception(entry.error);
    } catch (const Exception& e) {
      TObject* sender =
          entry.sender == TCallbackSender::Exception ? const_cast<Exception*>(&e) : nullptr;
      Application->HandleException(sender);
    } catch (...) {
      Application->HandleException(State().loop_sender);
    }
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

void HandleCallbackException(TCallbackSender sender) noexcept {
  std::exception_ptr current = std::current_exception();
  if (State().kept.empty() && Application != nullptr) {
    try {
      std::rethrow_exception(current);
    } catch (const Exception& e) {
      try {
        Application->HandleException(
            sender == TCallbackSender::Exception ? const_cast<Exception*>(&e) : nullptr);
      } catch (...) {
        Keep(TKeptError{std::current_exception(), sender, true});
      }
      return;
    } catch (...) {
      // Not an Exception: kept for the loop's report below.
    }
  }
  Keep(TKeptError{current, sender, false});
}

void SetCallbackErrorReporter(TObject* loop_sender, std::function<void()> request_report) {
  TPolicyState& s = State();
  s.loop_sender = loop_sender;
  s.request_report = std::move(request_report);
  s.report_requested = false;
  if (!s.kept.empty() && s.request_report) {
    s.report_requested = true;
    s.request_report();
  }
}

void ClearCallbackErrorReporter(TObject* loop_sender) {
  TPolicyState& s = State();
  if (s.loop_sender != loop_sender)
    return;
  s.loop_sender = nullptr;
  s.request_report = nullptr;
  s.report_requested = false;
}

void ReportCallbackErrors() noexcept {
  TPolicyState& s = State();
  s.report_requested = false;
  // Taken one at a time: a report's box runs a loop that may report the next ones itself.
  while (Application != nullptr && !s.kept.empty() && !s.kept.front().from_report) {
    const TKeptError entry = std::move(s.kept.front());
    s.kept.pop_front();
    if (std::exception_ptr failure = ReportOne(entry)) {
      s.kept.push_front(TKeptError{failure, entry.sender, true});
      return;
    }
  }
}

void RaiseCallbackErrors() {
  ReportCallbackErrors();
  TPolicyState& s = State();
  if (s.kept.empty())
    return;
  const std::exception_ptr error = s.kept.front().error;
  s.kept.pop_front();
  std::rethrow_exception(error);
}

std::size_t PendingCallbackErrors() {
  return State().kept.size();
}

}  // namespace runtime
