// The main thread's share of every frame: TFrameGrabber::SampleBufferToBitmap copying the
// system-memory copy into the bitmap with the alpha reset (the window's call, set size true),
// and MoveResetAlpha alone, each against memcpy of the same bytes measured in the same run.
// Prints medians and ratios (memcpy time / copy time; 1.0 = as fast as memcpy, goal >= 0.9);
// asserts nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "benchmarks/support/bench_timing.h"
#include "capture/grabber/frame_grabber.h"
#include "capture/grabber/frame_surface.h"
#include "capture/grabber/move_reset_alpha.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/thread.h"

namespace {

// A frame read back once into a gap-free BGRA copy, as the platforms' system-memory copies are.
class TBenchSurface : public capture::IFrameSurface {
 public:
  TBenchSurface(std::int32_t width, std::int32_t height)
      : width_(width),
        height_(height),
        copy_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    for (std::size_t i = 0; i < copy_.size(); ++i)
      copy_[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
  }
  bool HasFrameSurface() override { return true; }
  bool LoadBufferToSystemMemory(capture::TFrameSize /*target*/) override { return true; }
  bool GetSourceSize(capture::TFrameSize& size) override {
    size = {width_, height_};
    return true;
  }
  bool LockSystemMemory(capture::TLockedFrame& locked) override {
    locked = {reinterpret_cast<const std::uint8_t*>(copy_.data()), width_ * 4, width_, height_};
    return true;
  }
  void UnlockSystemMemory() override {}

  const std::uint32_t* Pixels() const { return copy_.data(); }
  std::size_t Bytes() const { return copy_.size() * 4; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint32_t> copy_;
};

volatile std::uint8_t g_sink;  // keeps the optimiser from dropping a buffer nobody reads

void Report(const char* name, int w, int h, bench::TTimePair times) {
  const double mib = static_cast<double>(w) * h * 4 / (1024.0 * 1024.0);
  std::printf("%-36s %5dx%-5d %8.3f ms (%7.0f MiB/s)  memcpy %8.3f ms  ratio %.2fx\n", name, w, h,
              times.measured * 1e3, mib / times.measured, times.baseline * 1e3,
              times.baseline / times.measured);
}

void Frame(int w, int h, int runs) {
  TBenchSurface surface(w, h);
  capture::TFrameGrabber grabber(surface);
  grabber.StartPresenting();
  grabber.PresentImage(1);  // on the main thread: the hand-over runs at once, no handler
  std::vector<std::uint8_t> plain(surface.Bytes());
  imaging::TBitmap bitmap;
  grabber.SampleBufferToBitmap(bitmap, true);  // the bitmap's store, made once

  auto memcpy_plain = [&] {
    std::memcpy(plain.data(), surface.Pixels(), surface.Bytes());
    g_sink = plain[0];
  };
  auto copy_to_bitmap = [&] {
    grabber.SampleBufferToBitmap(bitmap, true);
    imaging::TBitmapData data;
    if (bitmap.Map(imaging::TMapAccess::Read, data)) {
      g_sink = data.Data[3];
      bitmap.Unmap(data);
    }
  };
  Report("SampleBufferToBitmap (alpha reset)", w, h,
         bench::CompareInterleaved(runs, memcpy_plain, copy_to_bitmap));

  auto move_reset_alpha = [&] {
    capture::MoveResetAlpha(surface.Pixels(), plain.data(), w * h);
    g_sink = plain[3];
  };
  Report("MoveResetAlpha alone", w, h,
         bench::CompareInterleaved(runs, memcpy_plain, move_reset_alpha));
  grabber.BeginStop();
}

}  // namespace

int main() {
  runtime::InitThreadModule();
  std::printf("Main-thread frame copy against memcpy of the same bytes (ratio = memcpy / copy)\n");
  Frame(1920, 1080, 60);
  Frame(3840, 2160, 30);
  runtime::DoneThreadModule();
  return 0;
}
