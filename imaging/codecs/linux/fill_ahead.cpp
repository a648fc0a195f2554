#include "imaging/codecs/linux/fill_ahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace imaging {

namespace {

// The helper's buffers: it may fill up to this many blocks past the one being written.
constexpr int kRing = 4;
// `next_fill` once the calling thread has closed the work: beyond every block.
constexpr int64_t kClosed = int64_t{1} << 62;

// What the two threads share. Owned jointly (shared_ptr), as the helper may outlive the call.
// Atomics only, so that neither thread ever waits for a lock the other holds. Blocks are
// claimed in order through `next_fill` (compare-and-swap): a block goes to the thread that
// claims it first, and the helper claims one only when its buffer is free. The helper fills
// the blocks it claimed in that order, one at a time.
struct TFillState {
  TFillState(int64_t count, int64_t bytes,
             const std::function<void(int64_t block, uint8_t* out)>& fill_block)
      : blocks(count),
        block_bytes(bytes),
        fill(fill_block),
        buffers(new uint8_t[static_cast<size_t>(kRing * bytes)]) {}
  uint8_t* Buffer(int64_t block) const { return buffers.get() + (block % kRing) * block_bytes; }

  const int64_t blocks;
  const int64_t block_bytes;
  // The caller's; called by the helper only for a block it claimed before the work was closed.
  const std::function<void(int64_t block, uint8_t* out)>& fill;
  const std::unique_ptr<uint8_t[]> buffers;  // the ring (no zeroing: a fill writes it whole)
  std::atomic<int64_t> next_fill{0};         // the first block nobody claimed; kClosed at the end
  std::atomic<int> written{0};               // blocks the calling thread is done with
  std::array<std::atomic<int64_t>, kRing> filled{};  // per buffer: 1 + the last block filled in it
};

void RunHelper(const std::shared_ptr<TFillState>& shared) {
  TFillState& state = *shared;
  for (;;) {
    int64_t block = state.next_fill.load(std::memory_order_acquire);
    if (block >= state.blocks)
      return;  // all claimed, or closed
    // The buffer of `block` is free once the block `kRing` places before it is written.
    const int written = state.written.load(std::memory_order_acquire);
    if (block >= written + kRing) {
      state.written.wait(written, std::memory_order_acquire);
      continue;
    }
    if (!state.next_fill.compare_exchange_strong(block, block + 1, std::memory_order_acq_rel))
      continue;  // the calling thread took it (or closed the work)
    state.fill(block, state.Buffer(block));
    std::atomic<int64_t>& filled = state.filled[static_cast<size_t>(block % kRing)];
    filled.store(block + 1, std::memory_order_release);
    filled.notify_one();
  }
}

// Ends the work when the calling thread leaves, by return or exception: closes the claims,
// waits for the fill the helper may be in the middle of, and lets the helper end by itself.
class TFillEnd {
 public:
  TFillEnd(std::shared_ptr<TFillState> state, std::thread helper)
      : state_(std::move(state)), helper_(std::move(helper)) {}
  TFillEnd(const TFillEnd&) = delete;
  TFillEnd& operator=(const TFillEnd&) = delete;
  ~TFillEnd() {
    if (!helper_.joinable())
      return;
    TFillState& state = *state_;
    const int64_t claimed =
        std::min(state.blocks, state.next_fill.exchange(kClosed, std::memory_order_acq_rel));
    state.written.store(kWokenUp, std::memory_order_release);  // a waiting helper looks again
    state.written.notify_one();
    // The helper's last claim: past the blocks this thread reached, or the last it found taken.
    const int64_t last = claimed - 1 > reached ? claimed - 1 : taken;
    if (last >= 0) {
      std::atomic<int64_t>& filled = state.filled[static_cast<size_t>(last % kRing)];
      for (int64_t now = filled.load(std::memory_order_acquire); now < last + 1;
           now = filled.load(std::memory_order_acquire)) {
        filled.wait(now, std::memory_order_acquire);
      }
    }
    helper_.detach();  // it finds the work closed and ends, touching only the shared state
  }

  int64_t reached = -1;  // the last block the calling thread claimed or took over
  int64_t taken = -1;    // the last block the calling thread found claimed by the helper

 private:
  static constexpr int kWokenUp = 1 << 30;
  std::shared_ptr<TFillState> state_;
  std::thread helper_;
};

}  // namespace

void FillAhead(int64_t blocks, int64_t block_bytes,
               const std::function<void(int64_t block, uint8_t* out)>& fill,
               const std::function<void(int64_t block, const uint8_t* data)>& write,
               bool use_helper) {
  if (blocks <= 0)
    return;
  const std::unique_ptr<uint8_t[]> own(new uint8_t[static_cast<size_t>(block_bytes)]);
  std::shared_ptr<TFillState> state;
  std::thread helper;
  if (use_helper && blocks > 1) {
    state = std::make_shared<TFillState>(blocks, block_bytes, fill);
    try {
      helper = std::thread(RunHelper, state);
    } catch (const std::system_error&) {
      state.reset();  // no thread to be had: the calling thread does everything
    }
  }
  if (!state) {
    for (int64_t block = 0; block < blocks; ++block) {
      fill(block, own.get());
      write(block, own.get());
    }
    return;
  }
  TFillEnd end(state, std::move(helper));
  for (int64_t block = 0; block < blocks; ++block) {
    end.reached = block;
    int64_t unclaimed = block;
    const bool mine =
        state->next_fill.compare_exchange_strong(unclaimed, block + 1, std::memory_order_acq_rel);
    if (!mine)
      end.taken = block;
    const bool ready = !mine && state->filled[static_cast<size_t>(block % kRing)].load(
                                    std::memory_order_acquire) == block + 1;
    const uint8_t* data = ready ? state->Buffer(block) : own.get();
    if (!ready)
      fill(block, own.get());  // ours, or the helper is still at it: rather than wait, filled here
    write(block, data);
    state->written.store(static_cast<int>(block + 1), std::memory_order_release);
    state->written.notify_one();
  }
}

}  // namespace imaging
