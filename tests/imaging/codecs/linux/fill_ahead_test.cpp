// Blocks filled ahead on a helper thread and written in order on the calling
// thread: every block once, with its own bytes, however the two threads share
// the filling; the calling thread takes over a block the helper holds rather
// than wait for it; a failing write stops the work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "imaging/codecs/linux/fill_ahead.h"

namespace imaging {
namespace {

constexpr int64_t kBlockBytes = 4096;

uint8_t Pattern(int64_t block, int64_t i) {
  return static_cast<uint8_t>(block * 7 + i * 13 + 1);
}

// What the calls saw, guarded by one lock; `Await` is the handshake of the
// tests below, with a generous limit so that a fault shows as a failure rather
// than a hang.
struct TRecord {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<int64_t, std::vector<std::thread::id>> fill_threads;  // per block, each fill
  std::vector<int64_t> written;
  std::vector<std::thread::id> write_threads;
  int64_t wrong_bytes = 0;
  bool returned = false;              // the call under test has returned
  bool filling_after_return = false;  // a fill saw it return

  // Records the fill as it begins, then makes the block's bytes.
  void Fill(int64_t block, uint8_t* out) {
    {
      const std::lock_guard lock(mutex);
      fill_threads[block].push_back(std::this_thread::get_id());
      changed.notify_all();
    }
    for (int64_t i = 0; i < kBlockBytes; ++i)
      out[i] = Pattern(block, i);
  }
  void Write(int64_t block, const uint8_t* data) {
    const std::lock_guard lock(mutex);
    for (int64_t i = 0; i < kBlockBytes; ++i)
      wrong_bytes += data[i] != Pattern(block, i) ? 1 : 0;
    written.push_back(block);
    write_threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  template <class Predicate>
  bool Await(std::unique_lock<std::mutex>& lock, Predicate done) {
    return changed.wait_for(lock, std::chrono::seconds(20), done);
  }
  // Called by a fill that reads the caller's data to its end: the call must not return before
  // that end, so this waits a little for a return that must not come, and notes it if it came.
  void EndOfFillRacesTheReturn(std::unique_lock<std::mutex>& lock) {
    filling_after_return |=
        changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return returned; });
  }
  // After the call: tells the fills it returned, and waits until none runs.
  void Returned(const std::atomic<int>& fills_running) {
    std::unique_lock lock(mutex);
    returned = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return fills_running == 0; });
  }
  // Whether `block` has been filled by a thread other than `caller`.
  bool FilledElsewhere(int64_t block, std::thread::id caller) {
    for (const std::thread::id id : fill_threads[block]) {
      if (id != caller)
        return true;
    }
    return false;
  }
};

std::vector<int64_t> Sequence(int64_t blocks) {
  std::vector<int64_t> out;
  for (int64_t b = 0; b < blocks; ++b)
    out.push_back(b);
  return out;
}

struct TCountCase {
  const char* name;
  int64_t blocks;
  bool use_helper;
};
void PrintTo(const TCountCase& c, std::ostream* os) {
  *os << c.name;
}

class FillAheadCountTest : public ::testing::TestWithParam<TCountCase> {};

TEST_P(FillAheadCountTest, WritesEveryBlockOnceInOrderOnTheCallingThread) {
  const TCountCase& c = GetParam();
  TRecord record;
  FillAhead(
      c.blocks, kBlockBytes, [&](int64_t b, uint8_t* out) { record.Fill(b, out); },
      [&](int64_t b, const uint8_t* data) { record.Write(b, data); }, c.use_helper);
  EXPECT_EQ(record.written, Sequence(c.blocks));
  EXPECT_EQ(record.wrong_bytes, 0);
  const std::thread::id caller = std::this_thread::get_id();
  for (const std::thread::id id : record.write_threads)
    EXPECT_EQ(id, caller);
  for (int64_t b = 0; b < c.blocks; ++b) {
    EXPECT_FALSE(record.fill_threads[b].empty()) << "block " << b << " never filled";
    if (!c.use_helper) {
      EXPECT_EQ(record.fill_threads[b], std::vector<std::thread::id>{caller}) << "block " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, FillAheadCountTest,
                         ::testing::Values(TCountCase{"none", 0, true}, TCountCase{"one", 1, true},
                                           TCountCase{"two", 2, true}, TCountCase{"many", 37, true},
                                           TCountCase{"many_without_helper", 37, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Each write waits until the helper has begun the block after next, which it
// does only once it has handed over the next one: the helper fills while the
// calling thread writes, through its ring of buffers many times over, and the
// calling thread writes the helper's bytes.
TEST(FillAheadTest, HelperFillsTheNextBlocksWhileTheCallingThreadWrites) {
  constexpr int64_t kBlocks = 23;
  TRecord record;
  const std::thread::id caller = std::this_thread::get_id();
  bool timed_out = false;
  FillAhead(
      kBlocks, kBlockBytes, [&](int64_t b, uint8_t* out) { record.Fill(b, out); },
      [&](int64_t b, const uint8_t* data) {
        record.Write(b, data);
        if (b + 2 >= kBlocks || timed_out)
          return;
        std::unique_lock lock(record.mutex);
        timed_out |= !record.Await(lock, [&] { return record.FilledElsewhere(b + 2, caller); });
      });
  ASSERT_FALSE(timed_out) << "the helper did not fill ahead";
  EXPECT_EQ(record.written, Sequence(kBlocks));
  EXPECT_EQ(record.wrong_bytes, 0);
  // Block 0 may be the calling thread's, the last one too when the helper is
  // late for it.
  for (int64_t b = 1; b + 1 < kBlocks; ++b) {
    EXPECT_EQ(record.fill_threads[b].size(), 1u) << "block " << b << " filled twice";
    EXPECT_NE(record.fill_threads[b].front(), caller) << "block " << b;
  }
  for (const std::thread::id id : record.write_threads)
    EXPECT_EQ(id, caller);
}

// The helper's first fill stalls until the calling thread has written every block: the calling
// thread must fill that block and the rest itself (waiting for the helper would never end), the
// helper's late bytes, which differ, must not reach the file, and the call returns only once
// that fill has ended (it reads the caller's data).
TEST(FillAheadTest, CallingThreadTakesOverABlockTheHelperHolds) {
  constexpr int64_t kBlocks = 9;
  TRecord record;
  const std::thread::id caller = std::this_thread::get_id();
  int64_t held = -1;  // the block the helper stalls in (guarded by record.mutex)
  bool timed_out = false;
  std::atomic<int> fills_running{0};
  // Named, so that they outlive the call: a call that returns too early fails the expectation
  // below instead of crashing.
  const std::function<void(int64_t, uint8_t*)> fill = [&](int64_t b, uint8_t* out) {
    ++fills_running;
    std::unique_lock lock(record.mutex);
    if (std::this_thread::get_id() == caller) {
      // Not before the helper holds a block, so that one is surely taken over.
      if (!timed_out)
        timed_out = !record.Await(lock, [&] { return held >= 0; });
      lock.unlock();
      record.Fill(b, out);
    } else if (held < 0) {
      held = b;
      record.changed.notify_all();
      timed_out |= !record.Await(
          lock, [&] { return static_cast<int64_t>(record.written.size()) == kBlocks; });
      record.EndOfFillRacesTheReturn(lock);
      lock.unlock();
      for (int64_t i = 0; i < kBlockBytes; ++i)
        out[i] = static_cast<uint8_t>(~Pattern(b, i));  // too late: never written
    } else {
      lock.unlock();
      record.Fill(b, out);
    }
    --fills_running;
    record.changed.notify_all();
  };
  const std::function<void(int64_t, const uint8_t*)> write = [&](int64_t b, const uint8_t* data) {
    record.Write(b, data);
  };
  FillAhead(kBlocks, kBlockBytes, fill, write);
  record.Returned(fills_running);
  EXPECT_FALSE(record.filling_after_return) << "returned while the helper was filling";
  ASSERT_FALSE(timed_out);
  ASSERT_GE(held, 0);
  EXPECT_EQ(record.written, Sequence(kBlocks));
  EXPECT_EQ(record.wrong_bytes, 0);
  EXPECT_EQ(record.fill_threads[held], std::vector<std::thread::id>{caller});
  for (const std::thread::id id : record.write_threads)
    EXPECT_EQ(id, caller);
}

// The first write fails while the helper is filling block 2, which it has claimed ahead: the
// exception passes through, nothing more is written, and the call returns only once that fill
// has ended.
TEST(FillAheadTest, FailingWriteStopsTheWorkAndPassesThrough) {
  TRecord record;
  const std::thread::id caller = std::this_thread::get_id();
  bool failing = false;  // guarded by record.mutex
  bool timed_out = false;
  std::atomic<int> fills_running{0};
  // Named, so that they outlive the call: a call that returns too early fails the expectation
  // below instead of crashing.
  const std::function<void(int64_t, uint8_t*)> fill = [&](int64_t b, uint8_t* out) {
    ++fills_running;
    record.Fill(b, out);
    if (b == 2 && std::this_thread::get_id() != caller) {
      std::unique_lock lock(record.mutex);
      timed_out |= !record.Await(lock, [&] { return failing; });
      record.EndOfFillRacesTheReturn(lock);
    }
    --fills_running;
    record.changed.notify_all();
  };
  const std::function<void(int64_t, const uint8_t*)> write = [&](int64_t b, const uint8_t* data) {
    record.Write(b, data);
    std::unique_lock lock(record.mutex);
    timed_out |= !record.Await(lock, [&] { return record.FilledElsewhere(2, caller); });
    failing = true;
    record.changed.notify_all();
    throw std::runtime_error("disk full");
  };
  EXPECT_THROW(FillAhead(37, kBlockBytes, fill, write), std::runtime_error);
  record.Returned(fills_running);
  EXPECT_FALSE(record.filling_after_return) << "returned while the helper was filling";
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(record.written, Sequence(1));
}

}  // namespace
}  // namespace imaging
