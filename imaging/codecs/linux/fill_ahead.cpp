#include "imaging/codecs/linux/fill_ahead.h"

#include <array>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace imaging {

namespace {

// The helper's buffers: it may fill up to this many blocks past the one being written.
constexpr int kRing = 4;

// What the two threads share; atomics only, so that neither ever waits for a lock the other
// holds. Blocks are claimed in order through `next_fill` (compare-and-swap): a block goes to
// the thread that claims it first, and the helper claims one only when its buffer is free.
struct TFillState {
  std::atomic<int64_t> next_fill{0};  // the first block no thread has claimed
  std::atomic<int> written{0};  // blocks the calling thread is done with (the helper waits on it)
  std::array<std::atomic<int64_t>, kRing> ready{};  // per buffer: 1 + the block filled in it
  std::atomic<bool> stop{false};                    // the calling thread is leaving
};

// Stops and joins the helper when the calling thread leaves, by return or exception.
class THelperJoin {
 public:
  THelperJoin(TFillState& state, std::thread& thread) : state_(state), thread_(thread) {}
  THelperJoin(const THelperJoin&) = delete;
  THelperJoin& operator=(const THelperJoin&) = delete;
  ~THelperJoin() {
    if (!thread_.joinable())
      return;
    state_.stop.store(true, std::memory_order_release);
    state_.written.store(kDone, std::memory_order_release);  // wakes a waiting helper
    state_.written.notify_one();
    thread_.join();
  }
  static constexpr int kDone = 1 << 30;

 private:
  TFillState& state_;    // not owning
  std::thread& thread_;  // not owning
};

}  // namespace

void FillAhead(int64_t blocks, int64_t block_bytes,
               const std::function<void(int64_t block, uint8_t* out)>& fill,
               const std::function<void(int64_t block, const uint8_t* data)>& write,
               bool use_helper) {
  if (blocks <= 0)
    return;
  const int ring = use_helper && blocks > 1 ? kRing : 0;
  // The helper's ring, then the calling thread's own buffer (no zeroing: each fill writes its
  // block whole before it is read).
  const std::unique_ptr<uint8_t[]> buffers(
      new uint8_t[static_cast<size_t>((ring + 1) * block_bytes)]);
  uint8_t* const own = buffers.get() + ring * block_bytes;
  auto slot = [&](int64_t block) { return buffers.get() + (block % ring) * block_bytes; };
  TFillState state;

  std::thread helper;
  if (ring > 0) {
    try {
      helper = std::thread([&] {
        for (;;) {
          if (state.stop.load(std::memory_order_acquire))
            return;
          int64_t block = state.next_fill.load(std::memory_order_acquire);
          if (block >= blocks)
            return;
          // The buffer of `block` is free once the block `ring` places before it is written.
          const int written = state.written.load(std::memory_order_acquire);
          if (block >= written + ring) {
            state.written.wait(written, std::memory_order_acquire);
            continue;
          }
          if (!state.next_fill.compare_exchange_strong(block, block + 1,
                                                       std::memory_order_acq_rel)) {
            continue;  // the calling thread took it
          }
          fill(block, slot(block));
          state.ready[static_cast<size_t>(block % ring)].store(block + 1,
                                                               std::memory_order_release);
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: the calling thread claims every block.
    }
  }
  const THelperJoin join(state, helper);

  for (int64_t block = 0; block < blocks; ++block) {
    int64_t unclaimed = block;
    const bool mine =
        state.next_fill.compare_exchange_strong(unclaimed, block + 1, std::memory_order_acq_rel);
    const bool ready =
        !mine && ring > 0 &&
        state.ready[static_cast<size_t>(block % ring)].load(std::memory_order_acquire) == block + 1;
    const uint8_t* data = ready ? slot(block) : own;
    if (!ready)
      fill(block, own);  // ours, or the helper is still at it: rather than wait, filled here
    write(block, data);
    state.written.store(static_cast<int>(block + 1), std::memory_order_release);
    state.written.notify_one();
  }
}

}  // namespace imaging
