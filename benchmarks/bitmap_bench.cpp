// Throughput of the bitmap's hot paths against plain memory operations measured in the same run:
// the frame path (Map(Write), fill or copy every row, Unmap), the private copy a write to a
// shared bitmap takes, and saving a frame-sized bitmap as BMP. Prints medians and ratios
// (baseline time / bitmap time; 1.0 = as fast as the baseline); asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <objbase.h>
#endif

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "runtime/stream.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pair {
  double baseline;
  double measured;
};

// Median wall times, in seconds, of `runs` calls each of `baseline` and `body`, called in turn
// so that drift of the machine touches both alike; one warm-up call of each first.
Pair Compare(int runs, const std::function<void()>& baseline, const std::function<void()>& body) {
  baseline();
  body();
  std::vector<double> base_times;
  std::vector<double> body_times;
  auto time = [](const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (int i = 0; i < runs; ++i) {
    base_times.push_back(time(baseline));
    body_times.push_back(time(body));
  }
  std::sort(base_times.begin(), base_times.end());
  std::sort(body_times.begin(), body_times.end());
  return Pair{base_times[base_times.size() / 2], body_times[body_times.size() / 2]};
}

// Keeps the optimiser from dropping a buffer nobody reads.
volatile std::uint8_t g_sink;
void Consume(const std::uint8_t* p) {
  g_sink = p[0];
}

void Report(const char* name, int w, int h, Pair times, const char* baseline_name) {
  const double baseline = times.baseline;
  const double measured = times.measured;
  const double mib = static_cast<double>(w) * h * 4 / (1024.0 * 1024.0);
  std::printf("%-34s %5dx%-5d %8.3f ms (%7.0f MiB/s)  %-8s %8.3f ms  ratio %.2fx\n", name, w, h,
              measured * 1e3, mib / measured, baseline_name, baseline * 1e3, baseline / measured);
}

void FramePath(int w, int h, int runs) {
  const std::size_t line = static_cast<std::size_t>(w) * 4;
  const std::size_t bytes = line * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> frame(bytes, 0x5A);
  std::vector<std::uint8_t> plain(bytes, 0);
  imaging::TBitmap bitmap(w, h);
  imaging::TBitmapData data;

  auto memset_plain = [&] {
    std::memset(plain.data(), 0x7F, bytes);
    Consume(plain.data());
  };
  auto fill_bitmap = [&] {
    bitmap.SetSize(w, h);
    if (!bitmap.Map(imaging::TMapAccess::Write, data))
      return;
    // Gap-free rows are filled in one go, as the baseline is.
    if (static_cast<std::size_t>(data.Pitch) == line) {
      std::memset(data.Data, 0x7F, bytes);
    } else {
      for (int y = 0; y < h; ++y)
        std::memset(data.GetScanline(y), 0x7F, line);
    }
    Consume(data.Data);
    bitmap.Unmap(data);
  };
  Report("Map(Write)+fill+Unmap", w, h, Compare(runs, memset_plain, fill_bitmap), "memset");

  auto memcpy_plain = [&] {
    std::memcpy(plain.data(), frame.data(), bytes);
    Consume(plain.data());
  };
  auto copy_rows = [&] {
    bitmap.SetSize(w, h);
    if (!bitmap.Map(imaging::TMapAccess::Write, data))
      return;
    for (int y = 0; y < h; ++y)
      std::memcpy(data.GetScanline(y), frame.data() + y * line, line);
    Consume(data.Data);
    bitmap.Unmap(data);
  };
  Report("Map(Write)+copy rows+Unmap", w, h, Compare(runs, memcpy_plain, copy_rows), "memcpy");

  imaging::TBitmap shared;
  auto private_copy = [&] {
    shared.Assign(&bitmap);
    if (!shared.Map(imaging::TMapAccess::Write, data))
      return;  // takes the private copy
    Consume(data.Data);
    shared.Unmap(data);
  };
  Report("Assign+Map(Write) (private copy)", w, h, Compare(runs, memcpy_plain, private_copy),
         "memcpy");
}

void SaveBmp(int w, int h, int runs) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "bitmap_bench";
  fs::create_directories(dir);
  const std::string bmp = (dir / "frame.bmp").string();
  const std::string raw = (dir / "frame.raw").string();

  imaging::TBitmap bitmap(w, h);
  bitmap.Clear(0xFF336699u);
  try {
    bitmap.SaveToFile(bmp);
  } catch (const std::exception& e) {
    std::printf("SaveToFile(.bmp) not measured: %s\n", e.what());
    return;
  }
  const auto file_bytes = static_cast<std::int64_t>(fs::file_size(bmp));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file_bytes), 0x33);
  // The baseline replaces an existing file of the same size in the same directory, as every
  // save after the first does. It runs interleaved with the saves: run back to back, each plain
  // write would meet the previous one's pages still being written back and look slower.
  auto write_raw = [&] {
    runtime::TFileStream file(raw, runtime::TFileMode::Create);
    file.WriteBuffer(bytes.data(), file_bytes);
    file.Close();
  };
  auto save = [&] { bitmap.SaveToFile(bmp); };
  Report("SaveToFile(.bmp)", w, h, Compare(runs, write_raw, save), "write");
  std::printf("  (%lld bytes a file)\n", static_cast<long long>(file_bytes));
  fs::remove_all(dir);
}

}  // namespace

int main() {
#ifdef _WIN32
  // The imaging codecs run in the main thread's COM apartment, as in the program.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
  imaging::RegisterBitmapCodecs();
  std::printf(
      "bitmap benchmark: median of runs; ratio = baseline / measured (goal >= 0.9x, BMP "
      ">= 0.7x)\n");
  FramePath(1920, 1080, 31);
  FramePath(3840, 2160, 15);
  SaveBmp(1920, 1080, 21);
  imaging::UnregisterBitmapCodecs();
#ifdef _WIN32
  CoUninitialize();
#endif
  return 0;
}
