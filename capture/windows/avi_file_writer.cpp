#include "capture/windows/avi_file_writer.h"

#include <algorithm>

namespace capture::windows {

namespace {

constexpr std::uint32_t kHasIndex = 0x10;  // AVIF_HASINDEX
constexpr std::uint32_t kKeyFrame = 0x10;  // AVIIF_KEYFRAME
constexpr std::uint32_t kChunkHeader = 8;  // fourcc and length
constexpr std::uint32_t kIndexEntry = 16;  // fourcc, flags, offset, length
constexpr std::uint32_t kIndexHeader = 8;  // 'idx1' and its length

// Little-endian fields appended to a byte buffer.
class TRecord {
 public:
  explicit TRecord(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Tag(const char (&four)[5]) {
    for (int i = 0; i < 4; ++i)
      bytes_.push_back(static_cast<std::uint8_t>(four[i]));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace

TAviFileWriter::TAviFileWriter(IAviByteSink& sink, const TAviAudioFormat& format,
                               std::uint64_t largest_file)
    : sink_(sink), format_(format), largest_file_(std::min(largest_file, kLargestFile)) {}

std::vector<std::uint8_t> TAviFileWriter::Headers() const {
  const auto chunks = static_cast<std::uint32_t>(index_.size());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kHeaderSize);
  TRecord r(bytes);
  r.Tag("RIFF");
  r.U32(std::max(size_, kHeaderSize) - 8);
  r.Tag("AVI ");
  r.Tag("LIST");
  r.U32(170);
  r.Tag("hdrl");
  r.Tag("avih");
  r.U32(56);
  r.U32(0);                         // microseconds per frame: no video
  r.U32(format_.bytes_per_second);  // max bytes per second
  r.U32(0);                         // padding granularity
  r.U32(kHasIndex);
  r.U32(chunks);  // total frames
  r.U32(0);       // initial frames
  r.U32(1);       // streams
  r.U32(largest_chunk_);
  r.U32(0);  // width
  r.U32(0);  // height
  for (int i = 0; i < 4; ++i)
    r.U32(0);
  r.Tag("LIST");
  r.U32(94);
  r.Tag("strl");
  r.Tag("strh");
  r.U32(56);
  r.Tag("auds");
  r.U32(0);                         // handler
  r.U32(0);                         // flags
  r.U16(0);                         // priority
  r.U16(0);                         // language
  r.U32(0);                         // initial frames
  r.U32(format_.block_align);       // scale
  r.U32(format_.bytes_per_second);  // rate: scale/rate is the duration of one block
  r.U32(0);                         // start
  r.U32(format_.block_align != 0 ? data_bytes_ / format_.block_align : 0);  // length in blocks
  r.U32(largest_chunk_);
  r.U32(0xFFFFFFFFu);          // quality: default
  r.U32(format_.block_align);  // sample size
  for (int i = 0; i < 4; ++i)
    r.U16(0);  // frame rectangle
  r.Tag("strf");
  r.U32(18);
  r.U16(format_.format_tag);
  r.U16(format_.channels);
  r.U32(format_.samples_per_second);
  r.U32(format_.bytes_per_second);
  r.U16(format_.block_align);
  r.U16(format_.bits_per_sample);
  r.U16(0);  // no extra format bytes
  r.Tag("LIST");
  r.U32(movi_end_ - kMoviAt);
  r.Tag("movi");
  return bytes;
}

bool TAviFileWriter::Append(const void* data, std::uint32_t size) {
  if (!sink_.WriteAt(size_, data, size))
    return false;
  size_ += size;
  return true;
}

bool TAviFileWriter::Begin() {
  size_ = 0;
  movi_end_ = kHeaderSize;
  data_bytes_ = 0;
  largest_chunk_ = 0;
  index_.clear();
  const std::vector<std::uint8_t> headers = Headers();
  return Append(headers.data(), kHeaderSize);
}

bool TAviFileWriter::WriteChunk(const void* data, std::uint32_t size) {
  if (size == 0)
    return true;
  const std::uint32_t padded = size + (size & 1);
  const std::uint64_t grown = std::uint64_t{size_} + kChunkHeader + padded + kIndexHeader +
                              std::uint64_t{kIndexEntry} * (index_.size() + 1);
  if (size_ < kHeaderSize || grown > largest_file_)
    return false;
  const std::uint32_t start = size_;
  std::vector<std::uint8_t> header;
  TRecord chunk(header);
  chunk.Tag("00wb");
  chunk.U32(size);
  const std::uint8_t pad = 0;
  if (!Append(header.data(), kChunkHeader) || !Append(data, size) ||
      (padded != size && !Append(&pad, 1))) {
    size_ = start;  // the next chunk or the index goes where this one was
    return false;
  }
  index_.push_back({start - kMoviAt, size});
  movi_end_ = size_;
  data_bytes_ += size;
  largest_chunk_ = std::max(largest_chunk_, size);
  return true;
}

bool TAviFileWriter::Finish() {
  size_ = movi_end_;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kIndexHeader + kIndexEntry * index_.size());
  TRecord index(bytes);
  index.Tag("idx1");
  index.U32(static_cast<std::uint32_t>(index_.size() * kIndexEntry));
  for (const TIndexEntry& entry : index_) {
    index.Tag("00wb");
    index.U32(kKeyFrame);
    index.U32(entry.offset);
    index.U32(entry.length);
  }
  bool ok = Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  const std::vector<std::uint8_t> headers = Headers();
  ok = sink_.WriteAt(0, headers.data(), kHeaderSize) && ok;
  return ok;
}

}  // namespace capture::windows
