#pragma once

#include <functional>
#include <utility>

#include "runtime/thread.h"

namespace runtime_test {

// A TThread whose Execute runs a function. Made and destroyed by the test's main thread;
// the function runs on the new thread. Waits for the thread in its destructor.
class TFunctionThread : public runtime::TThread {
 public:
  explicit TFunctionThread(std::function<void(TFunctionThread&)> body) : body_(std::move(body)) {}
  ~TFunctionThread() override {
    if (Started() && !Finished())
      WaitFor();
  }
  std::string_view ClassName() const override { return "TFunctionThread"; }

  using TThread::Queue;
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TFunctionThread&)> body_;
};

}  // namespace runtime_test
