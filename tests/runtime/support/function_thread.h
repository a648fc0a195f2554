#pragma once

#include <functional>
#include <utility>

#include "runtime/thread.h"

namespace runtime_test {

// A TThread whose Execute runs a function. Made (with runtime::MakeThread) and destroyed by
// the test's main thread; the function runs on the new thread.
class TFunctionThread : public runtime::TThread {
 public:
  explicit TFunctionThread(std::function<void(TFunctionThread&)> body) : body_(std::move(body)) {}
  std::string_view ClassName() const override { return "TFunctionThread"; }

  using TThread::Queue;
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TFunctionThread&)> body_;
};

}  // namespace runtime_test
