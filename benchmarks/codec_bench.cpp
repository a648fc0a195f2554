// SaveToFile of a 1920 x 1080 bitmap as BMP against a plain write of the same number of bytes
// to a file in the same directory (write + close), both measured in this run. Prints the
// median of several runs and the throughput ratio (goal >= 0.7x).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/bitmap_codec_manager.h"
#include "imaging/register_codecs.h"
#include "runtime/stream.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double MedianSeconds(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  imaging::RegisterBitmapCodecs();
  const fs::path dir = fs::temp_directory_path() / "codec_bench";
  fs::create_directories(dir);
  const std::string bmp = (dir / "snap.bmp").string();
  const std::string raw = (dir / "plain.bin").string();

  imaging::TBitmap bitmap(1920, 1080);
  bitmap.Clear(0xFF3366CC);
  bitmap.SaveToFile(bmp);
  const auto bytes = static_cast<int64_t>(fs::file_size(bmp));
  std::vector<uint8_t> block(static_cast<size_t>(bytes), 0x5A);

  constexpr int kRuns = 15;
  const double plain = MedianSeconds(kRuns, [&] {
    runtime::TFileStream stream(raw, runtime::TFileMode::Create);
    stream.WriteBuffer(block.data(), bytes);
    stream.Close();
  });
  const double save = MedianSeconds(kRuns, [&] { bitmap.SaveToFile(bmp); });

  std::printf(
      "codec_bench: BMP SaveToFile 1920x1080 (%lld bytes): %.3f ms; plain write: %.3f ms; "
      "ratio %.2fx (goal >= 0.7x)\n",
      static_cast<long long>(bytes), save * 1e3, plain * 1e3, plain / save);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  imaging::UnregisterBitmapCodecs();
  return 0;
}
