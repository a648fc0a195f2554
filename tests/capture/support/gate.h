#pragma once

#include <condition_variable>
#include <mutex>

namespace capture_test {

// A one-way handshake between threads: Wait returns once Open has been called (at once if it
// has). Any thread.
class TGate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;  // guarded by mutex_
};

}  // namespace capture_test
