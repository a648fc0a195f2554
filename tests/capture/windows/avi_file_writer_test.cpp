// The AVI file layout of the audio recording, written into memory: the headers and their counts,
// chunk sizes and padding, the index, the size bound, and failing writes reported.

#include "capture/windows/avi_file_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace capture::windows {
namespace {

// A file in memory; write number `fail_at` (counted from 0) and every later one fail, when set.
class TMemorySink final : public IAviByteSink {
 public:
  bool WriteAt(std::uint32_t offset, const void* data, std::uint32_t size) override {
    const int number = writes_++;
    if (fail_at_ && number >= *fail_at_)
      return false;
    if (bytes_.size() < std::size_t{offset} + size)
      bytes_.resize(std::size_t{offset} + size, 0xEE);
    std::memcpy(bytes_.data() + offset, data, size);
    return true;
  }
  void FailFrom(std::optional<int> write) { fail_at_ = write; }
  int Writes() const { return writes_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  std::uint32_t U32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | bytes_.at(at + static_cast<std::size_t>(i));
    return v;
  }
  std::string Tag(std::size_t at) const {
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + at, 4);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::optional<int> fail_at_;
  int writes_ = 0;
};

// 48 kHz stereo 16-bit PCM.
TAviAudioFormat Stereo48k() {
  TAviAudioFormat format;
  format.channels = 2;
  format.samples_per_second = 48000;
  format.bytes_per_second = 192000;
  format.block_align = 4;
  format.bits_per_sample = 16;
  return format;
}

// Offsets of the fixed headers.
constexpr std::size_t kRiffSize = 4;
constexpr std::size_t kAvihTotalFrames = 48;
constexpr std::size_t kAvihLargest = 60;
constexpr std::size_t kStrhLength = 140;
constexpr std::size_t kStrhLargest = 144;
constexpr std::size_t kStrf = 164;
constexpr std::size_t kMoviSize = 194;

std::vector<std::uint8_t> Samples(std::uint32_t size, std::uint8_t first) {
  std::vector<std::uint8_t> data(size);
  for (std::uint32_t i = 0; i < size; ++i)
    data[i] = static_cast<std::uint8_t>(first + i);
  return data;
}

TEST(AviFileWriterTest, ChunksIndexAndHeadersDescribeWhatWasWritten) {
  struct TCase {
    const char* name;
    std::vector<std::uint32_t> chunks;
  };
  const TCase cases[] = {
      {"no chunk", {}},
      {"one even chunk", {4096}},
      {"odd sizes padded", {3, 1, 5}},
      {"mixed, the largest in the middle", {2, 7, 4}},
      {"empty chunks skipped", {0, 6, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMemorySink sink;
    TAviFileWriter writer(sink, Stereo48k());
    ASSERT_TRUE(writer.Begin());
    std::uint32_t data_bytes = 0, largest = 0;
    std::vector<std::uint32_t> written;
    std::vector<std::uint8_t> first_bytes;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      const std::vector<std::uint8_t> data =
          Samples(c.chunks[i], static_cast<std::uint8_t>(16 * i));
      ASSERT_TRUE(writer.WriteChunk(data.data(), c.chunks[i]));
      if (c.chunks[i] > 0) {
        written.push_back(c.chunks[i]);
        first_bytes.push_back(data[0]);
      }
      data_bytes += c.chunks[i];
      largest = std::max(largest, c.chunks[i]);
    }
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(written.size(), writer.Chunks());

    const std::vector<std::uint8_t>& file = sink.Bytes();
    ASSERT_EQ(file.size(), writer.Size());
    EXPECT_EQ("RIFF", sink.Tag(0));
    EXPECT_EQ(file.size() - 8, sink.U32(kRiffSize));
    EXPECT_EQ("AVI ", sink.Tag(8));
    EXPECT_EQ(written.size(), sink.U32(kAvihTotalFrames));
    EXPECT_EQ(largest, sink.U32(kAvihLargest));
    EXPECT_EQ(largest, sink.U32(kStrhLargest));
    EXPECT_EQ(data_bytes / 4, sink.U32(kStrhLength));  // in blocks of 4 bytes
    EXPECT_EQ(48000u, sink.U32(kStrf + 12));
    EXPECT_EQ("movi", sink.Tag(TAviFileWriter::kMoviAt));

    // Chunks follow 'movi' one after the other, each padded to an even size.
    std::size_t at = TAviFileWriter::kHeaderSize;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < written.size(); ++i) {
      starts.push_back(at);
      EXPECT_EQ("00wb", sink.Tag(at)) << i;
      EXPECT_EQ(written[i], sink.U32(at + 4)) << i;
      EXPECT_EQ(first_bytes[i], file[at + 8]) << i;
      at += 8 + written[i];
      if (written[i] % 2 != 0) {
        EXPECT_EQ(0, file[at]) << "pad byte of chunk " << i;
        ++at;
      }
    }
    EXPECT_EQ(at - TAviFileWriter::kMoviAt, sink.U32(kMoviSize));

    // The index: one key-frame entry per chunk, offsets from the 'movi' fourcc.
    ASSERT_EQ("idx1", sink.Tag(at));
    ASSERT_EQ(16 * written.size(), sink.U32(at + 4));
    for (std::size_t i = 0; i < written.size(); ++i) {
      const std::size_t entry = at + 8 + 16 * i;
      EXPECT_EQ("00wb", sink.Tag(entry)) << i;
      EXPECT_EQ(0x10u, sink.U32(entry + 4)) << i;
      EXPECT_EQ(starts[i] - TAviFileWriter::kMoviAt, sink.U32(entry + 8)) << i;
      EXPECT_EQ(written[i], sink.U32(entry + 12)) << i;
    }
    EXPECT_EQ(file.size(), at + 8 + 16 * written.size());
  }
}

TEST(AviFileWriterTest, BeginWritesHeadersWithEmptyCounts) {
  TMemorySink sink;
  TAviFileWriter writer(sink, Stereo48k());
  ASSERT_TRUE(writer.Begin());
  ASSERT_EQ(TAviFileWriter::kHeaderSize, sink.Bytes().size());
  EXPECT_EQ(TAviFileWriter::kHeaderSize - 8, sink.U32(kRiffSize));
  EXPECT_EQ(0u, sink.U32(kAvihTotalFrames));
  EXPECT_EQ(4u, sink.U32(kMoviSize));
}

// Every write that fails is reported by the step that made it.
TEST(AviFileWriterTest, FailingWritesAreReported) {
  const std::vector<std::uint8_t> data = Samples(5, 0);
  // Writes: 0 the headers; 1-3 the first chunk (header, data, pad); 4-6 the second; 7 the
  // index; 8 the completed headers.
  for (int fail_at = 0; fail_at <= 8; ++fail_at) {
    SCOPED_TRACE(fail_at);
    TMemorySink sink;
    sink.FailFrom(fail_at);
    TAviFileWriter writer(sink, Stereo48k());
    bool ok = writer.Begin();
    EXPECT_EQ(fail_at > 0, ok);
    if (ok) {
      ok = writer.WriteChunk(data.data(), 5);
      EXPECT_EQ(fail_at > 3, ok);
    }
    if (ok) {
      ok = writer.WriteChunk(data.data(), 5);
      EXPECT_EQ(fail_at > 6, ok);
    }
    if (ok) {
      EXPECT_FALSE(writer.Finish());
    }
  }
}

// A chunk that fails leaves no trace: the next one and the index take its place, and the file
// counts only what was written whole.
TEST(AviFileWriterTest, AFailedChunkIsNotCounted) {
  TMemorySink sink;
  TAviFileWriter writer(sink, Stereo48k());
  ASSERT_TRUE(writer.Begin());
  const std::vector<std::uint8_t> data = Samples(6, 1);
  ASSERT_TRUE(writer.WriteChunk(data.data(), 6));
  const std::uint32_t size = writer.Size();
  sink.FailFrom(sink.Writes() + 1);  // the failed chunk's header lands, its data does not
  EXPECT_FALSE(writer.WriteChunk(data.data(), 6));
  EXPECT_EQ(size, writer.Size());
  sink.FailFrom(std::nullopt);
  ASSERT_TRUE(writer.WriteChunk(data.data(), 4));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(2u, writer.Chunks());
  EXPECT_EQ(2u, sink.U32(kAvihTotalFrames));
  const std::size_t second = TAviFileWriter::kHeaderSize + 8 + 6;
  EXPECT_EQ(4u, sink.U32(second + 4));
  EXPECT_EQ("idx1", sink.Tag(second + 8 + 4));
}

// The 32-bit sizes bound the file: a chunk that would take it, with its index, past the bound is
// refused and the file stays complete.
TEST(AviFileWriterTest, AChunkPastTheLargestFileIsRefused) {
  const std::uint32_t header = TAviFileWriter::kHeaderSize;
  // Headers, one chunk of 10 (8 + 10) and an index of one entry (8 + 16) fit exactly.
  const std::uint64_t largest = header + 18 + 24;
  const std::vector<std::uint8_t> data = Samples(10, 0);
  TMemorySink sink;
  TAviFileWriter writer(sink, Stereo48k(), largest);
  ASSERT_TRUE(writer.Begin());
  EXPECT_FALSE(writer.WriteChunk(data.data(), 10 + 1));
  EXPECT_TRUE(writer.WriteChunk(data.data(), 10));
  EXPECT_FALSE(writer.WriteChunk(data.data(), 1));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(largest, sink.Bytes().size());
  EXPECT_EQ(1u, sink.U32(kAvihTotalFrames));
}

}  // namespace
}  // namespace capture::windows
