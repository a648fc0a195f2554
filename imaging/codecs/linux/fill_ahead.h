#pragma once

#include <cstdint>
#include <functional>

namespace imaging {

// Writes `blocks` blocks of at most `block_bytes` bytes each, filling them ahead of their
// writing: a helper thread fills the next blocks into a small ring of buffers while the calling
// thread writes the filled ones, so that filling (a pixel conversion) overlaps the system's
// copy of the previous block into the file. The calling thread never waits for the helper
// during the work: a block the helper has not finished when its turn comes is filled by the
// calling thread itself, so a helper that gets no processor costs only its start and its end.
//
// Threads: the helper is made and joined inside the call. `write` runs on the calling thread
// only, for block 0 to `blocks` - 1 in order, each once, with the bytes a `fill` of that block
// left. `fill` runs on either thread, once or twice for a block (the helper's late result is
// then dropped), never into a buffer that is being written; it must not throw. An exception of
// `write` stops the helper and passes through. With `use_helper` false, or no thread to be
// had, the calling thread does everything.
void FillAhead(int64_t blocks, int64_t block_bytes,
               const std::function<void(int64_t block, uint8_t* out)>& fill,
               const std::function<void(int64_t block, const uint8_t* data)>& write,
               bool use_helper = true);

}  // namespace imaging
