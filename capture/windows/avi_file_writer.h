#pragma once

// The RIFF layout of an AVI file with one stream of PCM audio, written through a byte sink:
// the headers (RIFF 'AVI ', LIST 'hdrl' with avih and LIST 'strl' with strh and strf, LIST
// 'movi') first with empty counts, every sample as a '00wb' chunk padded to an even size, and
// at the end the index ('idx1') and the headers again, complete. Knows nothing of COM: the
// recording filter (TAviAudioWriter) feeds it.
//
// Threads: used by one thread at a time (the recording filter's lock).

#include <cstdint>
#include <vector>

#include "capture/windows/avi_byte_sink.h"

namespace capture::windows {

// The audio's format as the stream format ('strf') records it (a WAVEFORMATEX's fields).
struct TAviAudioFormat {
  std::uint16_t format_tag = 1;  // PCM
  std::uint16_t channels = 0;
  std::uint32_t samples_per_second = 0;
  std::uint32_t bytes_per_second = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
};

class TAviFileWriter {
 public:
  // The RIFF sizes are 32-bit: no file grows past this.
  static constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;
  // The headers' length; the 'movi' list's fourcc, from which the index counts, is its last
  // four bytes.
  static constexpr std::uint32_t kHeaderSize = 202;
  static constexpr std::uint32_t kMoviAt = kHeaderSize - 4;

  // `sink` is borrowed and outlives the writer. `largest_file` bounds the file, its index
  // included (at most kLargestFile).
  TAviFileWriter(IAviByteSink& sink, const TAviAudioFormat& format,
                 std::uint64_t largest_file = kLargestFile);

  // Writes the headers with empty counts at the start; false when the sink failed.
  bool Begin();
  // Appends one chunk of `size` bytes (nothing for 0). False when the sink failed, or when the
  // chunk and its index entry would take the file past its largest size; the chunk is then not
  // counted, and what was written before stays whole for Finish.
  bool WriteChunk(const void* data, std::uint32_t size);
  // Appends the index and writes the completed headers; false when the sink failed.
  bool Finish();

  // Bytes in the file so far, and chunks written.
  std::uint32_t Size() const { return size_; }
  std::size_t Chunks() const { return index_.size(); }

 private:
  struct TIndexEntry {
    std::uint32_t offset;  // from the 'movi' fourcc
    std::uint32_t length;
  };

  std::vector<std::uint8_t> Headers() const;
  bool Append(const void* data, std::uint32_t size);

  IAviByteSink& sink_;  // not owning
  TAviAudioFormat format_;
  std::uint64_t largest_file_;
  std::uint32_t size_ = 0;
  std::uint32_t movi_end_ = kHeaderSize;
  std::uint32_t data_bytes_ = 0;
  std::uint32_t largest_chunk_ = 0;
  std::vector<TIndexEntry> index_;
};

}  // namespace capture::windows
