#include "runtime/windows/callback_guard.h"

namespace runtime {

namespace {

thread_local std::exception_ptr pending_exception;

}  // namespace

void KeepCallbackException(std::exception_ptr exception) {
  if (!pending_exception)
    pending_exception = std::move(exception);
}

void RaisePendingCallbackException() {
  if (!pending_exception)
    return;
  std::exception_ptr exception = std::move(pending_exception);
  pending_exception = nullptr;
  std::rethrow_exception(exception);
}

}  // namespace runtime
