// Throughput of the bitmap's hot paths against plain memory operations measured in the same run:
// the frame path (Map(Write), fill or copy every row, Unmap), the private copy a write to a
// shared bitmap takes, and saving a frame-sized bitmap as BMP. Prints medians and ratios
// (baseline time / bitmap time; 1.0 = as fast as the baseline); asserts nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <objbase.h>
#endif

#include "benchmarks/support/bench_timing.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/register_codecs.h"
#include "runtime/stream.h"

namespace {

// Keeps the optimiser from dropping a buffer nobody reads.
volatile std::uint8_t g_sink;
void Consume(const std::uint8_t* p) {
  g_sink = p[0];
}

void Report(const char* name, int w, int h, bench::TTimePair times, const char* baseline_name) {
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
  Report("Map(Write)+fill+Unmap", w, h, bench::CompareInterleaved(runs, memset_plain, fill_bitmap),
         "memset");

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
  Report("Map(Write)+copy rows+Unmap", w, h,
         bench::CompareInterleaved(runs, memcpy_plain, copy_rows), "memcpy");

  imaging::TBitmap shared;
  auto private_copy = [&] {
    shared.Assign(&bitmap);
    if (!shared.Map(imaging::TMapAccess::Write, data))
      return;  // takes the private copy
    Consume(data.Data);
    shared.Unmap(data);
  };
  Report("Assign+Map(Write) (private copy)", w, h,
         bench::CompareInterleaved(runs, memcpy_plain, private_copy), "memcpy");
}

// Saving a frame-sized bitmap as BMP. First the way the snapshot saves: each save a new file
// name in the same directory, nothing replaced, against writing the same bytes to a new file
// in the same run. Then replacing one file again and again (the save flushes its temporary to
// the disk before the rename; the plain rewrite does not), which prices that flush. Last the
// encoder alone, into memory, against copying the file's bytes: what is left is the file path.
// Each body removes the file its previous call made, so both sides pay for a removal alike.
void SaveBmp(int w, int h, int runs) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "bitmap_bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  imaging::TBitmap bitmap(w, h);
  bitmap.Clear(0xFF336699u);
  const std::string probe = (dir / "probe.bmp").string();
  try {
    imaging::SaveToFile(bitmap, probe);
  } catch (const std::exception& e) {
    std::printf("SaveToFile(.bmp) not measured: %s\n", e.what());
    return;
  }
  const auto file_bytes = static_cast<std::int64_t>(fs::file_size(probe));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file_bytes), 0x33);
  fs::remove(probe);

  int counter = 0;
  auto next_name = [&](const char* stem, const char* extension) {
    return (dir / (std::string(stem) + std::to_string(counter++) + extension)).string();
  };
  auto write_file = [&](const std::string& name) {
    runtime::TFileStream file(name, runtime::TFileMode::Create);
    file.WriteBuffer(bytes.data(), file_bytes);
    file.Close();
  };
  std::string last_raw;
  std::string last_bmp;
  auto write_new = [&] {
    if (!last_raw.empty())
      fs::remove(last_raw);
    last_raw = next_name("raw", ".bin");
    write_file(last_raw);
  };
  auto save_new = [&] {
    if (!last_bmp.empty())
      fs::remove(last_bmp);
    last_bmp = next_name("snap", ".bmp");
    imaging::SaveToFile(bitmap, last_bmp);
  };
  Report("SaveToFile(.bmp), new name", w, h, bench::CompareInterleaved(runs, write_new, save_new),
         "write");

  const std::string raw = (dir / "again.bin").string();
  const std::string bmp = (dir / "again.bmp").string();
  write_file(raw);
  imaging::SaveToFile(bitmap, bmp);
  auto rewrite = [&] { write_file(raw); };
  auto save_again = [&] { imaging::SaveToFile(bitmap, bmp); };
  Report("SaveToFile(.bmp), replacing", w, h, bench::CompareInterleaved(runs, rewrite, save_again),
         "rewrite");

  imaging::TBitmapSurface surface;
  bitmap.AssignTo(&surface);
  runtime::TMemoryStream memory;
  std::vector<std::uint8_t> plain(bytes.size());
  auto copy_bytes = [&] {
    std::memcpy(plain.data(), bytes.data(), bytes.size());
    Consume(plain.data());
  };
  auto encode = [&] {
    memory.SetPosition(0);
    imaging::TBitmapCodecManager::SaveToStream(memory, surface, ".bmp");
    Consume(memory.Memory());
  };
  Report("encode .bmp into memory", w, h, bench::CompareInterleaved(runs, copy_bytes, encode),
         "memcpy");
  std::printf("  (%lld bytes a file)\n", static_cast<long long>(file_bytes));
  fs::remove_all(dir);
}

}  // namespace

// `bitmap_bench save [runs]` measures the BMP save alone, for profiling.
int main(int argc, char** argv) {
  const bool save_only = argc > 1 && std::string(argv[1]) == "save";
  const int save_runs = save_only && argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
#ifdef _WIN32
  // The imaging codecs run in the main thread's COM apartment, as in the program.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
  imaging::RegisterBitmapCodecs();
  std::printf(
      "bitmap benchmark: median of runs; ratio = baseline / measured (goal >= 0.9x; BMP save "
      "under a new name >= 0.8x on Linux)\n");
  if (!save_only) {
    FramePath(1920, 1080, 31);
    FramePath(3840, 2160, 15);
  }
  SaveBmp(1920, 1080, save_runs);
  imaging::UnregisterBitmapCodecs();
#ifdef _WIN32
  CoUninitialize();
#endif
  return 0;
}
