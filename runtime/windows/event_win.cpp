#include <windows.h>

#include "runtime/event.h"
#include "runtime/exception.h"
#include "runtime/text.h"

namespace runtime {

TEvent::TEvent(bool initially_set)
    : handle_(CreateEventW(nullptr, TRUE, initially_set ? TRUE : FALSE, nullptr)) {
  if (handle_ == nullptr) {
    throw EOSError(Format("CreateEventW failed (system error %lu)",
                          static_cast<unsigned long>(GetLastError())));
  }
}

TEvent::~TEvent() {
  CloseHandle(handle_);
}

void TEvent::SetEvent() {
  ::SetEvent(handle_);
}

void TEvent::ResetEvent() {
  ::ResetEvent(handle_);
}

bool TEvent::IsSet() const {
  return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
}

bool TEvent::WaitFor(int timeout_ms) {
  const DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  return WaitForSingleObject(handle_, limit) == WAIT_OBJECT_0;
}

}  // namespace runtime
