#pragma once

#include <memory>
#include <string>

#include "runtime/platform.h"

class QCoreApplication;
class QEvent;

namespace runtime {

// The Qt platform's primitives (the rest is TPlatform's), over Qt's event dispatcher, which
// this object drives itself (no exec()). Creating it creates QApplication (unless one exists)
// and a hidden object that receives the wake-ups, the quit request and the timer ticks;
// destroying it undoes that in reverse order. There is no application window: a box without a
// live owner has no parent. The application title is kept by TPlatform only: Qt would append
// an application display name to the caption of every window on X11.
//
// Deferred deletions (deleteLater) are honoured when the outermost of this platform's loops
// (pass, wait, box) returns, never inside a nested one: an object may ask for its deletion in a
// handler that is still on the stack.
//
// In console mode it makes a QCoreApplication instead (no window system, no display needed);
// its GLib dispatcher serves the same loop, GStreamer's bus watches included, and the boxes'
// texts go to standard error.
//
// Threads: created, used and destroyed on the main thread. PostWakeUp is the one primitive
// other threads reach (through WakeMainThread, with ThreadLock held); it only reads
// sync_object_, which is fixed before the hook is installed and outlives its removal.
class TPlatformQt final : public TPlatform {
 public:
  explicit TPlatformQt(TPlatformMode mode = TPlatformMode::Window);
  ~TPlatformQt() override;

  std::string_view ClassName() const override { return "TPlatformQt"; }

  // Quit requests posted to Qt (one per accepted Terminate).
  int QuitRequestsPosted() const { return quit_requests_posted_; }

 protected:
  // One pass: delivers every pending event (Qt hands them out together).
  bool DispatchPending() override;
  // Blocks until an event newer than the last pass arrives, and delivers it.
  void WaitForMessage() override;
  void PostWakeUp() override;
  void PostQuit() override;
  TTimerList::TSystemTimerId StartSystemTimer(std::int32_t interval_ms) override;
  bool StopSystemTimer(TTimerList::TSystemTimerId id) override;
  double SystemTick() override;
  void ShowNativeErrorBox(TNativeWindow owner, const std::string& text) override;
  void ShowNativePlainBox(const std::string& text) override;
  bool IsLiveWindow(TNativeWindow window) override;
  TNativeWindow ApplicationWindow() override { return nullptr; }

 private:
  class TSyncObject;
  friend class TSyncObject;
  class TLoopScope;

  // Delivery of the hidden object's events: wake-up, quit request, timer ticks.
  void ThreadSync(QEvent* event);

  TPlatformMode mode_;
  std::unique_ptr<QCoreApplication> owned_qt_application_;  // null when one existed before
  std::unique_ptr<TSyncObject> sync_object_;
  int loop_depth_ = 0;  // this platform's loops on the stack (pass, wait, box)
  int quit_requests_posted_ = 0;
};

}  // namespace runtime
