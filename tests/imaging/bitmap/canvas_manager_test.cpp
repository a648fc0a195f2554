#include "imaging/bitmap/canvas_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap/memory_canvas_class.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/counting_canvas_class.h"
#include "runtime/exception.h"

namespace imaging {
namespace {

// A canvas class with a chosen style, told apart by its index.
class TStyledCanvasClass : public TMemoryCanvasClass {
 public:
  TStyledCanvasClass(int index, bool needs_gpu) : index_(index), needs_gpu_(needs_gpu) {}
  TCanvasStyles GetCanvasStyle() const override {
    return needs_gpu_ ? TCanvasStyles{TCanvasStyle::NeedGPUSurface} : TCanvasStyles{};
  }
  int index() const { return index_; }

 private:
  int index_;
  bool needs_gpu_;
};

struct Registration {
  bool needs_gpu;
  bool is_default;
};

struct DefaultCase {
  const char* name;
  std::vector<Registration> registrations;
  bool software;
  int expected;
};

class CanvasManagerTest : public testing::Test {
 protected:
  void SetUp() override { TCanvasManager::UnInitialize(); }
  void TearDown() override { TCanvasManager::UnInitialize(); }
};

TEST_F(CanvasManagerTest, DefaultCanvasFollowsTheRules) {
  const std::vector<DefaultCase> cases = {
      {"one plain entry", {{false, false}}, false, 0},
      {"first default with GPU",
       {{false, true}, {true, false}, {true, true}, {true, true}},
       false,
       2},
      {"no GPU default: first entry", {{false, false}, {false, true}, {true, false}}, false, 0},
      {"software: first default without GPU",
       {{true, true}, {false, false}, {false, true}, {false, true}},
       true,
       2},
      {"software, no plain default: first plain entry",
       {{true, true}, {true, false}, {false, false}, {false, false}},
       true,
       2},
      {"software, everything needs GPU: first entry", {{true, false}, {true, true}}, true, 0},
      {"not software, only plain defaults: first entry", {{false, false}, {false, true}}, false, 0},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCanvasManager::UnInitialize();
    for (std::size_t i = 0; i < c.registrations.size(); ++i) {
      TCanvasManager::RegisterCanvas(
          std::make_unique<TStyledCanvasClass>(static_cast<int>(i), c.registrations[i].needs_gpu),
          c.registrations[i].is_default, false);
    }
    TCanvasManager::EnableSoftwareCanvas(c.software);
    auto* chosen = dynamic_cast<TStyledCanvasClass*>(TCanvasManager::DefaultCanvas());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->index(), c.expected);
  }
}

TEST_F(CanvasManagerTest, DefaultIsDecidedOnceAndKept) {
  TCanvasClass* first =
      TCanvasManager::RegisterCanvas(std::make_unique<TStyledCanvasClass>(0, false), false, false);
  EXPECT_EQ(TCanvasManager::DefaultCanvas(), first);
  TCanvasManager::RegisterCanvas(std::make_unique<TStyledCanvasClass>(1, true), true, false);
  TCanvasManager::EnableSoftwareCanvas(true);
  EXPECT_EQ(TCanvasManager::DefaultCanvas(), first);
  EXPECT_EQ(TCanvasManager::CanvasList().size(), 2u);
}

TEST_F(CanvasManagerTest, EmptyRegistryAsksThePlatform) {
  EXPECT_TRUE(TCanvasManager::CanvasList().empty());
  TCanvasClass* chosen = TCanvasManager::DefaultCanvas();
  ASSERT_NE(chosen, nullptr);
  EXPECT_NE(dynamic_cast<TMemoryCanvasClass*>(chosen), nullptr);
  const std::vector<TCanvasClassRec> list = TCanvasManager::CanvasList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].Default);
  EXPECT_FALSE(list[0].Printer);
  EXPECT_EQ(list[0].CanvasClass, chosen);
  EXPECT_EQ(chosen->GetAttribute(TCanvasAttribute::MaxBitmapSize),
            TMemoryCanvasClass::kMaxBitmapSize);
}

TEST_F(CanvasManagerTest, BaseAnswersOfACanvasClass) {
  class TPlainCanvas : public TMemoryCanvasClass {
   protected:
    std::int32_t DoGetMaxBitmapSize() const override { return TCanvasClass::DoGetMaxBitmapSize(); }
  } plain;
  EXPECT_EQ(plain.GetAttribute(TCanvasAttribute::MaxBitmapSize), 65535);
  EXPECT_EQ(plain.GetCanvasStyle(), TCanvasStyles{TCanvasStyle::SupportClipRects});
  EXPECT_THROW((void)plain.GetAttribute(static_cast<TCanvasAttribute>(7)),
               runtime::EArgumentOutOfRangeException);
}

TEST_F(CanvasManagerTest, HandleZeroNeverReachesTheBackEnd) {
  imaging_test::TCountingCanvasClass canvas;
  TPixelFormat format = TPixelFormat::None;
  const std::vector<std::pair<int, int>> empty_sizes = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}};
  for (auto [w, h] : empty_sizes)
    EXPECT_EQ(canvas.InitializeBitmap(w, h, 1.0f, format), 0u);
  TBitmapHandle handle = 0;
  canvas.FinalizeBitmap(handle);
  TBitmapData data;
  EXPECT_FALSE(canvas.MapBitmap(0, TMapAccess::Read, data));
  canvas.UnmapBitmap(0, data);
  EXPECT_EQ(canvas.initialized + canvas.finalized + canvas.mapped + canvas.unmapped, 0);
  EXPECT_EQ(format, TPixelFormat::None);
}

TEST_F(CanvasManagerTest, MemoryStoreLifecycle) {
  imaging_test::TCountingCanvasClass canvas;
  TPixelFormat format = TPixelFormat::None;
  TBitmapHandle handle = canvas.InitializeBitmap(3, 2, 1.0f, format);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(format, TPixelFormat::BGRA);
  TBitmapData data(3, 2, format);
  ASSERT_TRUE(canvas.MapBitmap(handle, TMapAccess::Read, data));
  EXPECT_EQ(data.Pitch, 12);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(data.GetPixel(x, y), 0u) << "a new store is zero";
  }
  data.SetPixel(2, 1, 0xFF112233u);
  canvas.UnmapBitmap(handle, data);
  TBitmapData again(3, 2, format);
  ASSERT_TRUE(canvas.MapBitmap(handle, TMapAccess::Write, again));
  EXPECT_EQ(again.GetPixel(2, 1), 0xFF112233u) << "Write neither copies nor clears";
  canvas.UnmapBitmap(handle, again);
  canvas.FinalizeBitmap(handle);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(canvas.finalized, 1);

  // A store of the same size may get the freed block; its first read still shows zeros.
  const std::vector<std::pair<int, int>> sizes = {{3, 2}, {2, 3}, {4, 4}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    handle = canvas.InitializeBitmap(w, h, 1.0f, format);
    ASSERT_NE(handle, 0u);
    TBitmapData fresh(w, h, format);
    ASSERT_TRUE(canvas.MapBitmap(handle, TMapAccess::ReadWrite, fresh));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(fresh.GetPixel(x, y), 0u) << x << "," << y;
    }
    fresh.SetPixel(w - 1, h - 1, 0xFFFFFFFFu);
    canvas.UnmapBitmap(handle, fresh);
    canvas.FinalizeBitmap(handle);
  }
}

struct BytesCase {
  std::int32_t width;
  std::int32_t height;
  std::uint64_t bytes;
};

TEST_F(CanvasManagerTest, StoreSizeThatDoesNotFitIsRefused) {
  const std::vector<BytesCase> cases = {
      {1, 1, 4},
      {1920, 1080, 1920ull * 1080 * 4},
      {16384, 16384, 16384ull * 16384 * 4},
      {0, 10, 0},
      {10, -1, 0},
      {0x20000000, 1, 0},  // a pitch of 2^31 bytes does not fit the 32-bit pitch
      {0x7FFFFFFF, 0x7FFFFFFF, 0},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::uint64_t expected = c.bytes <= SIZE_MAX / 2 ? c.bytes : 0;
    EXPECT_EQ(TMemoryCanvasClass::StoreBytes(c.width, c.height), expected);
  }
  imaging_test::TCountingCanvasClass canvas;
  TPixelFormat format = TPixelFormat::None;
  EXPECT_EQ(canvas.InitializeBitmap(0x20000000, 1, 1.0f, format), 0u);
  EXPECT_EQ(canvas.InitializeBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1.0f, format), 0u);
  canvas.fail_allocation = true;
  EXPECT_EQ(canvas.InitializeBitmap(4, 4, 1.0f, format), 0u);
  EXPECT_EQ(format, TPixelFormat::None);
}

}  // namespace
}  // namespace imaging
