#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/application.h"
#include "runtime/application_service.h"
#include "runtime/custom_form.h"
#include "runtime/platform.h"

namespace runtime_contract {

// What a platform supplies to run the runtime's contract suite. The suite drives the real
// main loop (Application->HandleMessage, which sleeps in the platform's WaitMessage), real
// timers and real error boxes; it never depends on elapsed time. Every member is called on
// the test's main thread.
class TContractTarget {
 public:
  virtual ~TContractTarget() = default;
  // The platform under test. Creating it must create runtime::Application (with the
  // platform as all three services) and install the WakeMainThread hook; destroying it must
  // destroy both. Called once per test, after runtime::InitThreadModule on this thread; it
  // must work again and again in one process.
  virtual std::unique_ptr<runtime::TPlatform> CreatePlatform() = 0;
  // A plain top-level form of the target (runtime::CreatePlainForm).
  virtual std::unique_ptr<runtime::TCustomForm> CreatePlainForm(const std::string& caption) = 0;
  // Called from a main-thread call that runs inside the error box's own message loop: the
  // text of the open error box (caption "Error"), or nullopt when no error box is open.
  virtual std::optional<std::string> OpenErrorBoxText() = 0;
  // Called from inside the error box's loop: closes the box as its OK button would.
  virtual void CloseErrorBox() = 0;
  // Whether `handle` is a live timer of `platform` (the platform made by CreatePlatform).
  virtual bool TimerExists(runtime::TPlatform& platform, runtime::TTimerHandle handle) = 0;
  // How many quit requests `platform` has handed to the system so far, counted where the
  // system receives them (not by the platform's own bookkeeping).
  virtual int QuitRequests(runtime::TPlatform& platform) = 0;
};

using TContractTargetFactory = std::function<std::unique_ptr<TContractTarget>()>;

struct TContractParam {
  std::string name;
  TContractTargetFactory factory;
};

// Names the parameter in gtest's messages.
inline void PrintTo(const TContractParam& param, std::ostream* os) {
  *os << param.name;
}

// The suite's fixture: sets up the call queue, makes the target's platform, joins the test's
// worker threads (serving their main-thread calls meanwhile), then runs the exit
// procedures, destroys the platform and tears the queue down.
class RuntimeContract : public ::testing::TestWithParam<TContractParam> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs passes of the real main loop until `done` (checked after each pass) is true.
  void RunUntil(const std::function<bool()>& done);
  // Starts a worker thread; joined at the end of the test.
  void StartWorker(std::function<void()> body);
  // Joins while serving main-thread calls (workers may wait in Synchronize).
  void JoinWorkers();
  // Joins without running any main-thread call (for workers that never wait).
  void JoinWorkersWithoutServing();

  TContractTarget& Target() { return *target_; }
  runtime::TPlatform& Platform() { return *platform_; }
  runtime::TApplication& App() { return *runtime::Application; }

 private:
  std::unique_ptr<TContractTarget> target_;
  std::unique_ptr<runtime::TPlatform> platform_;
  std::vector<std::thread> workers_;  // started and joined on the main thread
};

// Defined in runtime_contract.cpp; referenced by the instantiation so that the suite's
// object file is always linked in.
bool LinkRuntimeContract();

}  // namespace runtime_contract

// Runs the whole contract suite against one target:
//   RUNTIME_CONTRACT_INSTANTIATE(Qt, [] { return std::make_unique<TQtContractTarget>(); });
#define RUNTIME_CONTRACT_INSTANTIATE(prefix, factory)                                          \
  namespace runtime_contract {                                                                 \
  INSTANTIATE_TEST_SUITE_P(prefix, RuntimeContract,                                            \
                           ::testing::Values(TContractParam{#prefix, factory}),                \
                           [](const ::testing::TestParamInfo<TContractParam>& p) {             \
                             return p.param.name;                                              \
                           });                                                                 \
  [[maybe_unused]] static const bool prefix##_runtime_contract_linked = LinkRuntimeContract(); \
  }                                                                                            \
  static_assert(true, "")
