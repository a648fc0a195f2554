#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/bitmap/memory_canvas_class.h"

namespace imaging_test {

// A memory store that counts the back-end calls, answers a chosen MaxBitmapSize and can be told
// to fail its allocations. Registered through TCanvasManager; the test keeps a borrowed pointer.
class TCountingCanvasClass : public imaging::TMemoryCanvasClass {
 public:
  explicit TCountingCanvasClass(std::int32_t max_size = kMaxBitmapSize) : max_size_(max_size) {}

  std::string_view ClassName() const override { return "TCountingCanvas"; }

  int initialized = 0;  // successful stores made
  int finalized = 0;
  int mapped = 0;
  int unmapped = 0;
  bool fail_allocation = false;

 protected:
  imaging::TBitmapHandle DoInitializeBitmap(std::int32_t width, std::int32_t height, float scale,
                                            imaging::TPixelFormat& pixel_format) override;
  void DoFinalizeBitmap(imaging::TBitmapHandle& handle) override;
  bool DoMapBitmap(imaging::TBitmapHandle handle, imaging::TMapAccess access,
                   imaging::TBitmapData& data) override;
  void DoUnmapBitmap(imaging::TBitmapHandle handle, imaging::TBitmapData& data) override;
  std::int32_t DoGetMaxBitmapSize() const override { return max_size_; }
  TPixelMemory AllocatePixels(std::size_t bytes) override;

 private:
  std::int32_t max_size_;
};

// Empties the canvas registry, registers a new counting class as the one default and returns it
// (owned by the registry). Call UnInitialize after every bitmap of the test is gone.
TCountingCanvasClass* InstallCountingCanvas(std::int32_t max_size = 0);

}  // namespace imaging_test
