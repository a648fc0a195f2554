#pragma once

#include <gtest/gtest.h>

#include "imaging/bitmap/canvas_manager.h"
#include "runtime/thread.h"

namespace capture_test {

// Makes the test's thread the main thread of the call queue, and frees the bitmap stores
// after the test (bitmaps are locals of the test body).
class TMainThreadFixture : public testing::Test {
 protected:
  void SetUp() override { runtime::InitThreadModule(); }
  void TearDown() override {
    runtime::DoneThreadModule();
    imaging::TCanvasManager::UnInitialize();
  }
};

// Main thread: returns once at least `count` calls of other threads wait for the main thread
// (woken by the queue's own "call added" signal, never by polling).
void WaitForPendingCalls(std::size_t count = 1);

}  // namespace capture_test
