#pragma once

#include <cstdint>
#include <functional>

namespace imaging {

// Writes `blocks` blocks of at most `block_bytes` bytes each, filling them ahead of their
// writing: a helper thread fills the next blocks into a small ring of buffers while the calling
// thread writes the filled ones, so that filling (a pixel conversion) overlaps the system's
// copy of the previous block into the file. The calling thread never waits for the helper to
// be given a processor: a block the helper has not finished when its turn comes is filled by
// the calling thread itself, and at the end the call waits only for a fill the helper is in
// the middle of (which reads the caller's data); a helper that never ran is left to end on its
// own, touching nothing of the caller's.
//
// Threads: the helper is made inside the call and ends by itself soon after it. `write` runs
// on the calling thread only, for block 0 to `blocks` - 1 in order, each once, with the bytes
// a `fill` of that block left. `fill` runs on either thread, once or twice for a block (the
// helper's late result is then dropped), never into a buffer that is being written, and never
// after the call has returned; it must not throw. An exception of `write` ends the work the
// same way and passes through. With `use_helper` false, or no thread to be had, the calling
// thread does everything.
void FillAhead(int64_t blocks, int64_t block_bytes,
               const std::function<void(int64_t block, uint8_t* out)>& fill,
               const std::function<void(int64_t block, const uint8_t* data)>& write,
               bool use_helper = true);

}  // namespace imaging
