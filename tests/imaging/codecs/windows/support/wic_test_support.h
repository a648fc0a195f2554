#pragma once

#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap/bitmap_surface.h"
#include "runtime/stream.h"

namespace wictest {

// COM on the test's main thread for a whole test suite; the codec's imaging factory is released
// before COM ends. Everything runs on the main thread.
class WicTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
};

// A fresh directory under the system's temporary directory, removed with its files at the end.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // `name` inside the directory.
  std::string File(const std::string& name) const;
  // Names of the files in the directory, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
};

// Names of the plain files in `directory` (UTF-8), sorted.
std::vector<std::string> ListFiles(const std::string& directory);
bool FileExists(const std::string& file_name);
// The file's bytes (empty when it cannot be read).
std::vector<uint8_t> ReadFileBytes(const std::string& file_name);
void WriteFileBytes(const std::string& file_name, const std::string& bytes);

// A Linux path as Wine shows it ("/a/b" -> "Z:\a\b"); other names unchanged.
std::string HostPathToWindows(const std::string& path);

// An opaque test picture of at most 256 colours: blue from the column, green from the row, red
// from both, so swapped channels, rows or columns all show.
std::unique_ptr<imaging::TBitmapSurface> MakePattern(int32_t width, int32_t height);
// A picture of `width` x `height` premultiplied BGRA pixels with many colours (a gradient).
std::unique_ptr<imaging::TBitmapSurface> MakeGradient(int32_t width, int32_t height);

// A picture file decoded with the imaging component directly (not through the codec).
struct TDecodedFile {
  bool ok = false;
  GUID container{};
  GUID pixel_format{};  // frame 0's own format
  UINT width = 0;
  UINT height = 0;
  std::vector<uint8_t> pixels;  // frame 0 converted to premultiplied BGRA, rows of width x 4
};
TDecodedFile DecodeWithWic(const std::string& file_name);
TDecodedFile DecodeBytesWithWic(const std::vector<uint8_t>& bytes);

// Readable names of the formats seen in the tests ("24bppBGR", "BMP", ...).
std::string PixelFormatName(const GUID& format);
std::string ContainerName(const GUID& container);

// The largest difference of any byte between `pixels` and the surface's block; -1 when the
// sizes differ.
int MaxDifference(const std::vector<uint8_t>& pixels, const imaging::TBitmapSurface& surface);

// A memory stream whose writes fail after `limit` bytes in all: a write crossing the limit
// stores what fits and reports the shorter count, later writes move nothing; with `raise` set a
// failing write raises runtime::EWriteError instead.
class TFailingStream : public runtime::TMemoryStream {
 public:
  TFailingStream(int64_t limit, bool raise) : limit_(limit), raise_(raise) {}
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Written() const { return written_; }

 private:
  int64_t limit_;
  bool raise_;
  int64_t written_ = 0;
};

}  // namespace wictest
