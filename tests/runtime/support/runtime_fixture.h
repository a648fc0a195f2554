#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "runtime/application.h"
#include "runtime/support/test_platform.h"
#include "runtime/thread.h"

namespace runtime_test {

// Sets up the call queue with this thread as the main thread and makes a test platform
// (and with it Application); tears both down after the test, exit procedures first.
class TRuntimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::InitThreadModule();
    platform_ = std::make_unique<TTestPlatform>();
    ASSERT_NE(runtime::Application, nullptr);
  }
  void TearDown() override {
    runtime::RunExitProcs();
    platform_.reset();
    runtime::ClearTerminateProcs();
    runtime::DoneThreadModule();
  }

  TTestPlatform& Platform() { return *platform_; }
  runtime::TApplication& App() { return *runtime::Application; }

  std::unique_ptr<TTestPlatform> platform_;
};

}  // namespace runtime_test
