#include "runtime/qt/qt_callback.h"

#include "runtime/application.h"

namespace runtime {
namespace {

// The first exception that could not be reported inside a Qt callback. Main thread only.
std::exception_ptr& DeferredException() {
  static std::exception_ptr deferred;
  return deferred;
}

void Defer(std::exception_ptr exception) noexcept {
  if (!DeferredException())
    DeferredException() = std::move(exception);
}

}  // namespace

void ReportQtCallbackException(TCallbackSender sender) noexcept {
  try {
    throw;
  } catch (const Exception& e) {
    if (Application == nullptr) {
      Defer(std::current_exception());
      return;
    }
    try {
      // HandleException only reads the sender as the object to pass on; it is the exception
      // itself for window event handling, as the loop's other catch points do it.
      TObject* as_sender =
          sender == TCallbackSender::Exception ? const_cast<Exception*>(&e) : nullptr;
      Application->HandleException(as_sender);
    } catch (...) {
      // An OnException handler that raised: it must not pass through Qt either.
      Defer(std::current_exception());
    }
  } catch (...) {
    Defer(std::current_exception());
  }
}

void RethrowDeferredException() {
  std::exception_ptr deferred = std::exchange(DeferredException(), nullptr);
  if (deferred)
    std::rethrow_exception(deferred);
}

bool HasDeferredException() {
  return static_cast<bool>(DeferredException());
}

}  // namespace runtime
