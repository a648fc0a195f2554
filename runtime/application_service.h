#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace runtime {

class TCustomForm;

// The platform's message loop, as the application object drives it. Main thread only.
class IApplicationService {
 public:
  virtual ~IApplicationService() = default;
  virtual void Run() = 0;
  // Takes one message and handles it; false when none was pending. Never waits.
  virtual bool HandleMessage() = 0;
  // Blocks until a message newer than the last examination of the queue arrives.
  virtual void WaitMessage() = 0;
  virtual std::string GetDefaultTitle() = 0;
  virtual std::string GetTitle() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void Terminate() = 0;
  virtual bool Terminating() = 0;
};

using TTimerHandle = std::uintptr_t;  // 0 = no timer
using TTimerProc = std::function<void()>;

// Repeating platform timers whose callbacks run on the main thread. Main thread only.
class ITimerService {
 public:
  virtual ~ITimerService() = default;
  virtual TTimerHandle CreateTimer(std::int32_t interval_ms, TTimerProc timer_func) = 0;
  virtual bool DestroyTimer(TTimerHandle timer) = 0;
  // The system's millisecond clock in seconds.
  virtual double GetTick() = 0;
};

// The platform's modal message boxes. Main thread only.
class IDialogService {
 public:
  virtual ~IDialogService() = default;
  // The error box: caption "Error", `text`, one OK button, the error icon, modal to `owner`
  // (the application window when null). Runs its own message loop until closed.
  virtual void ShowErrorBox(TCustomForm* owner, const std::string& text) = 0;
  // The plain box without owner, caption "Application Error", for errors outside the loop.
  virtual void ShowApplicationErrorBox(const std::string& text) = 0;
};

}  // namespace runtime
