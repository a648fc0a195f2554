#pragma once

// Where an AVI file's bytes go (TAviFileWriter): positioned writes. The program writes into a
// file (TFileByteSink); tests into memory, or into a sink that fails. Used by one thread at a
// time (the writer's owner's lock).

#include <cstdint>

namespace capture::windows {

class IAviByteSink {
 public:
  virtual ~IAviByteSink() = default;
  // Writes `size` bytes at `offset` from the start; false when they could not all be written.
  virtual bool WriteAt(std::uint32_t offset, const void* data, std::uint32_t size) = 0;
};

}  // namespace capture::windows
