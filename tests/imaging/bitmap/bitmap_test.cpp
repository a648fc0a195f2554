#include "imaging/bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/bitmap/bitmap_surface.h"
#include "imaging/bitmap/canvas_manager.h"
#include "imaging/bitmap/memory_canvas_class.h"
#include "imaging/imaging_errors.h"
#include "imaging/support/counting_canvas_class.h"
#include "runtime/exception.h"

namespace imaging {
namespace {

using imaging_test::InstallCountingCanvas;
using imaging_test::TCountingCanvasClass;

constexpr TAlphaColor kRed = 0xFFFF0000u;
constexpr TAlphaColor kBlue = 0xFF0000FFu;

// Every test gets a fresh registry with a counting store; bitmaps are locals of the test body,
// so they are gone before TearDown frees the store class.
class BitmapTest : public testing::Test {
 protected:
  void SetUp() override { canvas_ = InstallCountingCanvas(kMaxSize); }
  void TearDown() override { TCanvasManager::UnInitialize(); }

  static constexpr std::int32_t kMaxSize = 64;
  TCountingCanvasClass* canvas_ = nullptr;  // not owning
};

// Counts OnChange calls and checks the sender.
struct ChangeCounter {
  explicit ChangeCounter(TBitmap& bitmap) {
    bitmap.SetOnChange([this, &bitmap](runtime::TObject* sender) {
      EXPECT_EQ(sender, &bitmap);
      ++count;
    });
  }
  int count = 0;
};

TAlphaColor PixelOf(TBitmap& bitmap, int x, int y) {
  TBitmapData data;
  EXPECT_TRUE(bitmap.Map(TMapAccess::Read, data));
  const TAlphaColor c = data.GetPixel(x, y);
  bitmap.Unmap(data);
  return c;
}

void SetPixelOf(TBitmap& bitmap, int x, int y, TAlphaColor color) {
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::ReadWrite, data));
  data.SetPixel(x, y, color);
  bitmap.Unmap(data);
}

TEST_F(BitmapTest, NewBitmapIsEmptyWithoutStore) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.BitmapScale(), 1.0f);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::None);
  EXPECT_EQ(bitmap.BytesPerPixel(), 0);
  TBitmapData data;
  EXPECT_FALSE(bitmap.Map(TMapAccess::Write, data));
  EXPECT_FALSE(bitmap.Mapped());
  EXPECT_FALSE(bitmap.HandleAllocated());
  EXPECT_EQ(canvas_->initialized, 0);
  EXPECT_EQ(bitmap.Image().RefCount(), 1);
}

TEST_F(BitmapTest, SizedBitmapMakesItsStoreOnlyWhenAsked) {
  TBitmap bitmap(40, 30);
  EXPECT_EQ(bitmap.Width(), 40);
  EXPECT_EQ(bitmap.Height(), 30);
  EXPECT_FALSE(bitmap.IsEmpty());
  EXPECT_EQ(canvas_->initialized, 0) << "Width, Height and IsEmpty make no store";
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::BGRA);
  EXPECT_EQ(canvas_->initialized, 1);
  EXPECT_EQ(bitmap.BytesPerPixel(), 4);
  EXPECT_EQ(bitmap.BytesPerLine(), 160);
  EXPECT_TRUE(bitmap.HandleAllocated());
  EXPECT_EQ(canvas_->initialized, 1) << "the store is made once";
}

TEST_F(BitmapTest, MapForWriteGivesBgraViewOfTheWholePicture) {
  TCanvasManager::UnInitialize();  // the real memory store, which takes 640 x 480
  TBitmap bitmap;
  ChangeCounter changes(bitmap);
  bitmap.SetSize(640, 480);
  EXPECT_EQ(changes.count, 1);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
  EXPECT_EQ(data.FPixelFormat, TPixelFormat::BGRA);
  EXPECT_EQ(data.FWidth, 640);
  EXPECT_EQ(data.FHeight, 480);
  EXPECT_GE(data.Pitch, 2560);
  ASSERT_NE(data.Data, nullptr);
  for (int y = 0; y < 480; ++y)
    std::memset(data.GetScanline(y), 0x7F, 2560);
  bitmap.Unmap(data);
  EXPECT_EQ(changes.count, 2);
  EXPECT_EQ(PixelOf(bitmap, 639, 479), 0x7F7F7F7Fu);
}

// One notification count per operation, each on a bitmap prepared by `prepare`.
struct NotifyCase {
  const char* name;
  std::function<void(TBitmap& target, TBitmap& other)> prepare;
  std::function<void(TBitmap& target, TBitmap& other)> act;
  int expected;
};

TEST_F(BitmapTest, ChangeIsAnnouncedExactlyWhereExpected) {
  auto sized = [](TBitmap& t, TBitmap& o) {
    t.SetSize(8, 6);
    o.SetSize(8, 6);
  };
  auto shared = [](TBitmap& t, TBitmap& o) {
    o.SetSize(8, 6);
    o.Clear(kRed);
    t.Assign(&o);
  };
  auto nothing = [](TBitmap&, TBitmap&) {};
  auto map_unmap = [](TMapAccess access) {
    return [access](TBitmap& t, TBitmap&) {
      TBitmapData d;
      ASSERT_TRUE(t.Map(access, d));
      t.Unmap(d);
    };
  };
  const std::vector<NotifyCase> cases = {
      {"SetSize to a new size", nothing, [](TBitmap& t, TBitmap&) { t.SetSize(4, 4); }, 1},
      {"SetSize to the same size", sized, [](TBitmap& t, TBitmap&) { t.SetSize(8, 6); }, 0},
      {"SetWidth to a new width", sized, [](TBitmap& t, TBitmap&) { t.SetWidth(5); }, 1},
      {"SetSize(-5, 10)", nothing, [](TBitmap& t, TBitmap&) { t.SetSize(-5, 10); }, 1},
      {"Map(Read) + Unmap", sized, map_unmap(TMapAccess::Read), 0},
      {"Map(Write) + Unmap", sized, map_unmap(TMapAccess::Write), 1},
      {"Map(ReadWrite) + Unmap", sized, map_unmap(TMapAccess::ReadWrite), 1},
      {"Map(Write) + Unmap of a shared bitmap", shared, map_unmap(TMapAccess::Write), 1},
      {"Map(Write) of a shared bitmap, no Unmap", shared,
       [](TBitmap& t, TBitmap&) {
         TBitmapData d;
         ASSERT_TRUE(t.Map(TMapAccess::Write, d));
       },
       0},
      {"Unmap without Map", sized,
       [](TBitmap& t, TBitmap&) {
         TBitmapData d;
         t.Unmap(d);
       },
       0},
      {"second Unmap after one Map", sized,
       [](TBitmap& t, TBitmap&) {
         TBitmapData d;
         ASSERT_TRUE(t.Map(TMapAccess::Write, d));
         t.Unmap(d);
         t.Unmap(d);
       },
       1},
      {"Assign of a bitmap", sized, [](TBitmap& t, TBitmap& o) { t.Assign(&o); }, 1},
      {"Assign of nothing", sized, [](TBitmap& t, TBitmap&) { t.Assign(nullptr); }, 1},
      {"Clear", sized, [](TBitmap& t, TBitmap&) { t.Clear(kBlue); }, 1},
      {"Clear of an empty bitmap", nothing, [](TBitmap& t, TBitmap&) { t.Clear(kBlue); }, 0},
      {"BitmapScale changed", sized, [](TBitmap& t, TBitmap&) { t.SetBitmapScale(2.0f); }, 0},
      {"BitmapScale changed on a shared bitmap", shared,
       [](TBitmap& t, TBitmap&) { t.SetBitmapScale(2.0f); }, 0},
      {"CopyFromBitmap", sized, [](TBitmap& t, TBitmap& o) { t.CopyFromBitmap(o); }, 1},
      {"PixelFormat, Handle, EqualsBitmap", sized,
       [](TBitmap& t, TBitmap& o) {
         (void)t.PixelFormat();
         (void)t.Handle();
         (void)t.EqualsBitmap(o);
       },
       0},
  };
  for (const NotifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap target;
    TBitmap other;
    c.prepare(target, other);
    ChangeCounter target_changes(target);
    ChangeCounter other_changes(other);
    c.act(target, other);
    EXPECT_EQ(target_changes.count, c.expected);
    EXPECT_EQ(other_changes.count, 0) << "the other bitmap stays silent";
  }
}

TEST_F(BitmapTest, NegativeSizeBecomesZero) {
  TBitmap bitmap;
  ChangeCounter changes(bitmap);
  bitmap.SetSize(-5, 10);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 10);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(changes.count, 1);
  TBitmapData data;
  EXPECT_FALSE(bitmap.Map(TMapAccess::Write, data));
  EXPECT_EQ(canvas_->initialized, 0) << "an empty image never has a store";
}

TEST_F(BitmapTest, SameSizeKeepsImageAndPixels) {
  TBitmap bitmap(4, 4);
  bitmap.Clear(kRed);
  const TBitmapImage* image = &bitmap.Image();
  bitmap.SetSize(4, 4);
  EXPECT_EQ(&bitmap.Image(), image);
  EXPECT_EQ(PixelOf(bitmap, 3, 3), kRed);
  EXPECT_EQ(canvas_->initialized, 1);
}

TEST_F(BitmapTest, NewSizeDropsOldStoreAndKeepsScale) {
  TBitmap bitmap(4, 4);
  bitmap.SetBitmapScale(1.5f);
  bitmap.Clear(kRed);
  bitmap.SetSize(5, 4);
  EXPECT_EQ(canvas_->finalized, 1);
  EXPECT_EQ(bitmap.BitmapScale(), 1.5f);
  EXPECT_FALSE(bitmap.Image().CurrentHandle() != 0) << "the new image has no store yet";
}

struct SizeCase {
  std::int32_t width;
  std::int32_t height;
  bool too_big;
};

TEST_F(BitmapTest, SizeAboveMaxBitmapSizeRaisesAndChangesNothing) {
  const std::vector<SizeCase> cases = {{kMaxSize + 1, 10, true}, {10, kMaxSize + 1, true},
                                       {kMaxSize + 1, -1, true}, {kMaxSize, 10, false},
                                       {10, kMaxSize, false},    {kMaxSize, kMaxSize, false},
                                       {-kMaxSize * 4, 1, false}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TBitmap bitmap(3, 2);
    bitmap.Clear(kBlue);
    const TBitmapImage* image = &bitmap.Image();
    ChangeCounter changes(bitmap);
    if (c.too_big) {
      try {
        bitmap.SetSize(c.width, c.height);
        ADD_FAILURE() << "no exception";
      } catch (const EBitmapSizeTooBig& e) {
        EXPECT_EQ(e.Message(), "Bitmap size too big.");
        EXPECT_TRUE(e.InheritsFromName("EBitmapSizeTooBig"));
      }
      EXPECT_EQ(&bitmap.Image(), image);
      EXPECT_EQ(bitmap.Width(), 3);
      EXPECT_EQ(bitmap.Height(), 2);
      EXPECT_EQ(PixelOf(bitmap, 2, 1), kBlue);
      EXPECT_EQ(changes.count, 0);
    } else {
      bitmap.SetSize(c.width, c.height);
      EXPECT_EQ(bitmap.Width(), std::max(c.width, 0));
      EXPECT_EQ(bitmap.Height(), std::max(c.height, 0));
      EXPECT_EQ(changes.count, 1);
    }
  }
}

TEST_F(BitmapTest, MemoryStoreTakesItsMaxBitmapSize) {
  TCanvasManager::UnInitialize();
  const std::int32_t max = TMemoryCanvasClass::kMaxBitmapSize;
  TBitmap bitmap;
  EXPECT_THROW(bitmap.SetSize(max + 1, 10), EBitmapSizeTooBig);
  EXPECT_EQ(bitmap.Width(), 0);
  bitmap.SetSize(max, 2);
  EXPECT_EQ(bitmap.Width(), max);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
  EXPECT_EQ(data.Pitch, max * 4);
  bitmap.Unmap(data);
}

TEST_F(BitmapTest, WritingAnAssignedBitmapLeavesTheSourceAlone) {
  TBitmap b(6, 5);
  b.Clear(kRed);
  TBitmap a;
  a.Assign(&b);
  EXPECT_EQ(&a.Image(), &b.Image());
  EXPECT_EQ(b.Image().RefCount(), 2);
  EXPECT_EQ(canvas_->initialized, 1) << "Assign copies no pixels";

  ChangeCounter b_changes(b);
  TBitmapData data;
  ASSERT_TRUE(a.Map(TMapAccess::Write, data));
  EXPECT_NE(&a.Image(), &b.Image());
  EXPECT_EQ(b.Image().RefCount(), 1);
  EXPECT_EQ(a.Image().RefCount(), 1);
  EXPECT_EQ(data.GetPixel(5, 4), kRed) << "the private copy starts with the shared pixels";
  for (int y = 0; y < data.FHeight; ++y) {
    for (int x = 0; x < data.FWidth; ++x)
      data.SetPixel(x, y, kBlue);
  }
  a.Unmap(data);

  EXPECT_EQ(b_changes.count, 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(PixelOf(b, x, y), kRed) << x << "," << y;
  }
  EXPECT_EQ(PixelOf(a, 0, 0), kBlue);
}

// Assigned from a bitmap that is being written through its mapping, a bitmap takes a copy of
// the pixels as they are: the writes that follow reach only the source, which announces them.
TEST_F(BitmapTest, AssignFromABitmapMappedForWritingTakesACopy) {
  for (const TMapAccess access : {TMapAccess::Write, TMapAccess::ReadWrite}) {
    TBitmap a(4, 3);
    a.Clear(kRed);
    TBitmapData data;
    ASSERT_TRUE(a.Map(access, data));
    TBitmap b;
    ChangeCounter b_changes(b);
    b.Assign(&a);
    EXPECT_EQ(b_changes.count, 1);
    EXPECT_NE(&b.Image(), &a.Image());
    data.SetPixel(1, 1, kBlue);
    a.Unmap(data);
    EXPECT_EQ(PixelOf(b, 1, 1), kRed);
    EXPECT_EQ(PixelOf(a, 1, 1), kBlue);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b_changes.count, 1);
  }
  // A source mapped for reading is still shared, not copied.
  TBitmap a(4, 3);
  a.Clear(kRed);
  TBitmapData data;
  ASSERT_TRUE(a.Map(TMapAccess::Read, data));
  TBitmap b;
  b.Assign(&a);
  EXPECT_EQ(&b.Image(), &a.Image());
  a.Unmap(data);
}

TEST_F(BitmapTest, ReadMappingOfASharedBitmapDoesNotCopy) {
  TBitmap b(6, 5);
  b.Clear(kRed);
  TBitmap a;
  a.Assign(&b);
  EXPECT_EQ(PixelOf(a, 1, 1), kRed);
  EXPECT_EQ(&a.Image(), &b.Image());
  EXPECT_EQ(canvas_->initialized, 1);
}

TEST_F(BitmapTest, NewScaleOnASharedBitmapTakesAPrivateCopy) {
  TBitmap b(2, 2);
  b.Clear(kRed);
  TBitmap a;
  a.Assign(&b);
  a.SetBitmapScale(2.0f);
  EXPECT_EQ(a.BitmapScale(), 2.0f);
  EXPECT_EQ(b.BitmapScale(), 1.0f);
  EXPECT_NE(&a.Image(), &b.Image());
  EXPECT_TRUE(a.EqualsBitmap(b));
  a.SetBitmapScale(2.0f);  // unchanged value: nothing
  EXPECT_EQ(canvas_->initialized, 2);
}

TEST_F(BitmapTest, LastOfSharingBitmapsFreesTheStoreOnce) {
  auto first = std::make_unique<TBitmap>(4, 4);
  first->Clear(kRed);
  auto second = std::make_unique<TBitmap>();
  auto third = std::make_unique<TBitmap>();
  second->Assign(first.get());
  third->Assign(second.get());
  EXPECT_EQ(first->Image().RefCount(), 3);
  second.reset();
  EXPECT_EQ(canvas_->finalized, 0);
  first->SetSize(1, 1);  // lets go of the shared image for a new one
  EXPECT_EQ(canvas_->finalized, 0);
  EXPECT_EQ(third->Image().RefCount(), 1);
  EXPECT_EQ(PixelOf(*third, 3, 3), kRed);
  third.reset();
  EXPECT_EQ(canvas_->finalized, 1);
  first.reset();
  EXPECT_EQ(canvas_->finalized, 1) << "the 1 x 1 image never had a store";
  EXPECT_EQ(canvas_->initialized, 1);
}

TEST_F(BitmapTest, SharersReleasedOnManyThreadsFreeTheStoreOnce) {
  // The reference count is the one thing shared across threads: whichever release brings it to
  // 0 frees the store, exactly once.
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<TBitmap>> sharers;
    {
      TBitmap source(4, 4);
      source.Clear(kRed);
      for (int i = 0; i < kThreads; ++i) {
        sharers.push_back(std::make_unique<TBitmap>());
        sharers.back()->Assign(&source);
      }
    }
    ASSERT_EQ(sharers.front()->Image().RefCount(), kThreads);
    // One gate opens for every thread at once (a future: the cross build's std::latch can hang).
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::vector<std::thread> threads;
    for (auto& sharer : sharers) {
      threads.emplace_back([gate, bitmap = std::move(sharer)]() mutable {
        gate.wait();
        bitmap.reset();
      });
    }
    open.set_value();
    for (std::thread& t : threads)
      t.join();
    EXPECT_EQ(canvas_->finalized, round + 1);
  }
}

// A memory store that records on which thread each store was freed (after the store class
// itself has done its work, so that its own bookkeeping runs unguarded by the test).
class TThreadRecordingCanvas : public TMemoryCanvasClass {
 public:
  std::vector<std::thread::id> Freers() {
    std::lock_guard guard(lock_);
    return freers_;
  }

 protected:
  void DoFinalizeBitmap(TBitmapHandle& handle) override {
    TMemoryCanvasClass::DoFinalizeBitmap(handle);
    std::lock_guard guard(lock_);
    freers_.push_back(std::this_thread::get_id());
  }

 private:
  std::mutex lock_;
  std::vector<std::thread::id> freers_;  // guarded by lock_
};

// The last releases of two images of the same size happen on two threads at once: each frees
// its store on its own thread, and the store class's spare block is kept safely (run under the
// thread sanitizer, an unguarded spare block is a reported race).
TEST_F(BitmapTest, LastReleasesOfTwoImagesOnTwoThreadsAtOnce) {
  TCanvasManager::UnInitialize();
  auto owned = std::make_unique<TThreadRecordingCanvas>();
  TThreadRecordingCanvas* canvas = owned.get();
  TCanvasManager::RegisterCanvas(std::move(owned), true, false);
  for (int round = 0; round < 50; ++round) {
    auto first = std::make_unique<TBitmap>(16, 16);
    auto second = std::make_unique<TBitmap>(16, 16);
    first->Clear(kRed);
    second->Clear(kBlue);
    const size_t freed_before = canvas->Freers().size();
    // One gate opens for both threads at once (a future, as above).
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::thread::id ids[2];
    std::thread a([&, gate] {
      gate.wait();
      first.reset();
    });
    std::thread b([&, gate] {
      gate.wait();
      second.reset();
    });
    ids[0] = a.get_id();
    ids[1] = b.get_id();
    open.set_value();
    a.join();
    b.join();
    const std::vector<std::thread::id> freers = canvas->Freers();
    ASSERT_EQ(freers.size(), freed_before + 2);
    const std::thread::id last[2] = {freers[freers.size() - 2], freers.back()};
    EXPECT_TRUE((last[0] == ids[0] && last[1] == ids[1]) ||
                (last[0] == ids[1] && last[1] == ids[0]));
    // A new store of that size, made on this thread, may take the spare block.
    TBitmap again(16, 16);
    again.Clear(kRed);
    EXPECT_EQ(PixelOf(again, 15, 15), kRed);
  }
}

TEST_F(BitmapTest, AssignToItselfKeepsTheImage) {
  TBitmap a(3, 3);
  a.Clear(kRed);
  a.Assign(&a);
  EXPECT_EQ(a.Image().RefCount(), 1);
  EXPECT_EQ(PixelOf(a, 2, 2), kRed);
  EXPECT_EQ(canvas_->finalized, 0);
}

TEST_F(BitmapTest, StoreThatCannotBeAllocatedMapsNothing) {
  canvas_->fail_allocation = true;
  TBitmap bitmap(10, 10);
  ChangeCounter changes(bitmap);
  TBitmapData data;
  EXPECT_FALSE(bitmap.Map(TMapAccess::Write, data));
  EXPECT_FALSE(bitmap.Map(TMapAccess::Read, data));
  EXPECT_FALSE(bitmap.Mapped());
  EXPECT_FALSE(bitmap.HandleAllocated());
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::None);
  bitmap.Clear(kRed);
  bitmap.Unmap(data);
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(canvas_->initialized, 0);
  EXPECT_EQ(canvas_->finalized, 0);

  // Once memory is there again the store is made on the next request.
  canvas_->fail_allocation = false;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
  bitmap.Unmap(data);
  EXPECT_EQ(canvas_->initialized, 1);
}

TEST_F(BitmapTest, SharedBitmapWhoseCopyCannotBeAllocatedLeavesTheSourceAlone) {
  TBitmap b(4, 4);
  b.Clear(kRed);
  TBitmap a;
  a.Assign(&b);
  canvas_->fail_allocation = true;
  TBitmapData data;
  EXPECT_FALSE(a.Map(TMapAccess::Write, data));
  canvas_->fail_allocation = false;
  EXPECT_EQ(PixelOf(b, 0, 0), kRed);
  EXPECT_EQ(b.Image().RefCount(), 1);
}

// Opaque holds only while the last write declared it: each step on a bitmap that a writer has
// just declared opaque, and what the bitmap (and a sharer) know afterwards.
TEST_F(BitmapTest, OpaqueLastsUntilAWriteThatDoesNotDeclareIt) {
  struct Case {
    const char* name;
    std::function<void(TBitmap&, TBitmap& sharer)> step;
    bool opaque_after;
  };
  auto write = [](bool declared) {
    return [declared](TBitmap& bitmap, TBitmap& /*sharer*/) {
      TBitmapData data;
      ASSERT_TRUE(bitmap.Map(TMapAccess::Write, data));
      EXPECT_FALSE(data.Opaque);  // every mapping starts undeclared
      data.Opaque = declared;
      bitmap.Unmap(data);
    };
  };
  const std::vector<Case> cases = {
      {"declared_write", write(true), true},
      {"undeclared_write", write(false), false},
      {"read_mapping", [](TBitmap& b, TBitmap&) { (void)PixelOf(b, 0, 0); }, true},
      {"read_write_mapping", [](TBitmap& b, TBitmap&) { SetPixelOf(b, 0, 0, kRed); }, false},
      {"new_size", [](TBitmap& b, TBitmap&) { b.SetSize(3, 3); }, false},
      {"same_size", [](TBitmap& b, TBitmap&) { b.SetSize(2, 2); }, true},
      {"to_empty", [](TBitmap& b, TBitmap&) { b.SetSize(0, 0); }, false},
      {"clear_opaque", [](TBitmap& b, TBitmap&) { b.Clear(kBlue); }, true},
      {"clear_translucent", [](TBitmap& b, TBitmap&) { b.Clear(0x80FF0000u); }, false},
      {"new_scale_copies_it", [](TBitmap& b, TBitmap&) { b.SetBitmapScale(2.0f); }, true},
      {"copy_of_an_undeclared_bitmap",
       [](TBitmap& b, TBitmap&) {
         TBitmap other(2, 2);
         other.Clear(0x10000000u);
         b.CopyFromBitmap(other);
       },
       false},
      {"assigned_from_an_undeclared_bitmap",
       [](TBitmap& b, TBitmap&) {
         TBitmap other(2, 2);
         b.Assign(&other);
       },
       false},
  };
  for (const Case& c : cases) {
    TBitmap bitmap(2, 2);
    write(true)(bitmap, bitmap);
    TBitmap sharer;
    sharer.Assign(&bitmap);  // shares the image: a write takes a private copy
    c.step(bitmap, sharer);
    EXPECT_EQ(bitmap.Opaque(), c.opaque_after) << c.name;
    EXPECT_TRUE(sharer.Opaque()) << c.name << ": the sharer's image was written";
  }
  TBitmap opaque_source(2, 2);
  opaque_source.Clear(kRed);
  TBitmap copy(2, 2);
  copy.CopyFromBitmap(opaque_source);
  EXPECT_TRUE(copy.Opaque());
  EXPECT_FALSE(TBitmap().Opaque());
}

TEST_F(BitmapTest, ClearPremultipliesTheColour) {
  TBitmap bitmap(3, 2);
  bitmap.Clear(0x80FF8000u);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(data.GetPixel(x, y), 0x80804000u) << x << "," << y;
  }
  const std::uint8_t* p = data.GetPixelAddr(1, 1);
  EXPECT_EQ(p[0], 0x00);  // blue
  EXPECT_EQ(p[1], 0x40);  // green
  EXPECT_EQ(p[2], 0x80);  // red
  EXPECT_EQ(p[3], 0x80);  // alpha
  bitmap.Unmap(data);
}

TEST_F(BitmapTest, CopyFromBitmapCopiesEveryPixel) {
  TBitmap source(5, 4);
  source.Clear(kRed);
  SetPixelOf(source, 4, 3, kBlue);
  TBitmap target(5, 4);
  target.Clear(0);
  target.CopyFromBitmap(source);
  EXPECT_TRUE(target.EqualsBitmap(source));
  EXPECT_NE(&target.Image(), &source.Image());
  EXPECT_EQ(PixelOf(target, 4, 3), kBlue);
}

TEST_F(BitmapTest, CopyFromBitmapIntoASharedBitmapLeavesTheSharer) {
  TBitmap source(2, 2);
  source.Clear(kBlue);
  TBitmap target(2, 2);
  target.Clear(kRed);
  TBitmap sharer;
  sharer.Assign(&target);
  target.CopyFromBitmap(source);
  EXPECT_EQ(PixelOf(target, 1, 1), kBlue);
  EXPECT_EQ(PixelOf(sharer, 1, 1), kRed);
}

TEST_F(BitmapTest, CopyFromBitmapOfAnotherSizeRaises) {
  const std::vector<std::pair<int, int>> sizes = {{4, 5}, {5, 4}, {0, 0}, {3, 3}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    TBitmap source(w, h);
    TBitmap target(4, 4);
    target.Clear(kRed);
    ChangeCounter changes(target);
    try {
      target.CopyFromBitmap(source);
      ADD_FAILURE() << "no exception";
    } catch (const ECanvasException& e) {
      EXPECT_EQ(e.Message(), "Bitmap size must be equal in copy operation");
    }
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(PixelOf(target, 0, 0), kRed);
  }
}

struct EqualsCase {
  const char* name;
  std::function<void(TBitmap& a, TBitmap& b)> prepare;
  bool equal;
};

TEST_F(BitmapTest, EqualsBitmapComparesSizeFormatAndPixels) {
  const std::vector<EqualsCase> cases = {
      {"both new", [](TBitmap&, TBitmap&) {}, true},
      {"both empty, different shapes",
       [](TBitmap& a, TBitmap& b) {
         a.SetSize(0, 7);
         b.SetSize(3, 0);
       },
       true},
      {"one empty",
       [](TBitmap& a, TBitmap&) {
         a.SetSize(2, 2);
         a.Clear(0);
       },
       false},
      {"same pixels",
       [](TBitmap& a, TBitmap& b) {
         a.SetSize(3, 2);
         b.SetSize(3, 2);
         a.Clear(kRed);
         b.Clear(kRed);
       },
       true},
      {"one pixel differs",
       [](TBitmap& a, TBitmap& b) {
         a.SetSize(3, 2);
         b.SetSize(3, 2);
         a.Clear(kRed);
         b.Clear(kRed);
         SetPixelOf(b, 2, 1, 0xFFFF0001u);
       },
       false},
      {"same pixels, transposed size",
       [](TBitmap& a, TBitmap& b) {
         a.SetSize(3, 2);
         b.SetSize(2, 3);
         a.Clear(kRed);
         b.Clear(kRed);
       },
       false},
      {"shared image",
       [](TBitmap& a, TBitmap& b) {
         a.SetSize(3, 2);
         a.Clear(kBlue);
         b.Assign(&a);
       },
       true},
  };
  for (const EqualsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap a;
    TBitmap b;
    c.prepare(a, b);
    EXPECT_EQ(a.EqualsBitmap(b), c.equal);
    EXPECT_EQ(b.EqualsBitmap(a), c.equal);
  }
}

class TSomethingElse : public runtime::TObject {
 public:
  std::string_view ClassName() const override { return "TSomethingElse"; }
};

TEST_F(BitmapTest, AssignFromAndToOtherClassesRaisesConvertError) {
  TBitmap bitmap(2, 2);
  TSomethingElse other;
  try {
    bitmap.Assign(&other);
    ADD_FAILURE() << "no exception";
  } catch (const runtime::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TSomethingElse to a TBitmap");
  }
  try {
    bitmap.AssignTo(&other);
    ADD_FAILURE() << "no exception";
  } catch (const runtime::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBitmap to a TSomethingElse");
  }
  EXPECT_EQ(bitmap.Width(), 2);
}

TEST_F(BitmapTest, SurfaceRoundTripKeepsEveryPixel) {
  TBitmapSurface surface;
  surface.SetSize(7, 3, TPixelFormat::BGRA);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7 * 4; ++x)
      surface.GetScanline(y)[x] = static_cast<std::uint8_t>(y * 31 + x);
  }
  TBitmap bitmap;
  ChangeCounter changes(bitmap);
  bitmap.Assign(&surface);
  EXPECT_EQ(bitmap.Width(), 7);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_GE(changes.count, 1);
  EXPECT_EQ(PixelOf(bitmap, 1, 2), 0x45444342u);  // bytes 62 + 4..7 of row 2

  TBitmapSurface back;
  back.SetSize(1, 1, TPixelFormat::RGBA);
  bitmap.AssignTo(&back);
  EXPECT_EQ(back.Width(), 7);
  EXPECT_EQ(back.Height(), 3);
  EXPECT_EQ(back.PixelFormat(), TPixelFormat::BGRA);
  EXPECT_EQ(back.Pitch(), 28);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(std::memcmp(back.GetScanline(y), surface.GetScanline(y), 28), 0) << "row " << y;
  }
}

TEST_F(BitmapTest, SurfaceInAnotherLayoutIsConverted) {
  TBitmapSurface surface;
  surface.SetSize(2, 1, TPixelFormat::RGBA);
  const std::uint8_t rgba[8] = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
  std::memcpy(surface.GetScanline(0), rgba, sizeof rgba);
  TBitmap bitmap;
  bitmap.Assign(&surface);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::BGRA);
  EXPECT_EQ(PixelOf(bitmap, 0, 0), kRed);
  EXPECT_EQ(PixelOf(bitmap, 1, 0), kBlue);
}

TEST_F(BitmapTest, EmptyBitmapGivesAnEmptySurface) {
  TBitmap bitmap;
  TBitmapSurface surface;
  surface.SetSize(4, 4);
  bitmap.AssignTo(&surface);
  EXPECT_EQ(surface.Width(), 0);
  EXPECT_EQ(surface.Height(), 0);
  EXPECT_EQ(canvas_->mapped, 0);

  TBitmap sized(3, 3);
  TBitmapSurface empty;
  sized.Assign(&empty);
  EXPECT_TRUE(sized.IsEmpty());
}

struct ScaleCase {
  std::int32_t width;
  std::int32_t height;
  std::int32_t fitted_width;
  std::int32_t fitted_height;
};

TEST_F(BitmapTest, OversizedSurfaceIsScaledDownToFit) {
  const std::vector<ScaleCase> cases = {
      {128, 64, 64, 32}, {64, 200, 20, 64}, {65, 65, 64, 64}, {1000, 3, 64, 1}, {64, 64, 64, 64}};
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TBitmapSurface surface;
    surface.SetSize(c.width, c.height, TPixelFormat::BGRA);
    for (int y = 0; y < c.height; ++y) {
      auto* row = surface.GetScanline(y);
      for (int x = 0; x < c.width; ++x) {
        const TAlphaColor color = 0xFF000000u | 0x204060u;
        std::memcpy(row + x * 4, &color, 4);
      }
    }
    TBitmap bitmap;
    bitmap.Assign(&surface);
    ASSERT_EQ(bitmap.Width(), c.fitted_width);
    ASSERT_EQ(bitmap.Height(), c.fitted_height);
    EXPECT_EQ(PixelOf(bitmap, 0, 0), 0xFF204060u);
    EXPECT_EQ(PixelOf(bitmap, c.fitted_width - 1, c.fitted_height - 1), 0xFF204060u);
  }
}

TEST_F(BitmapTest, ScaleDownInterpolatesBetweenNeighbours) {
  // A horizontal ramp 0..255 over 128 columns halves to 64 columns, each the mean of a pair.
  TBitmapSurface surface;
  surface.SetSize(128, 2, TPixelFormat::BGRA);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 128; ++x) {
      std::uint8_t* p = surface.GetScanline(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x * 2);
      p[1] = 0;
      p[2] = 0;
      p[3] = 0xFF;
    }
  }
  TBitmap bitmap;
  bitmap.Assign(&surface);
  ASSERT_EQ(bitmap.Width(), 64);
  ASSERT_EQ(bitmap.Height(), 1);
  TBitmapData data;
  ASSERT_TRUE(bitmap.Map(TMapAccess::Read, data));
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(data.GetPixelAddr(x, 0)[0], x * 4 + 1) << "column " << x;  // mean of 4x and 4x+2
    EXPECT_EQ(data.GetPixelAddr(x, 0)[3], 0xFF);
  }
  bitmap.Unmap(data);
}

TEST_F(BitmapTest, SurfaceThatCannotBeStoredRaisesOutOfMemory) {
  TBitmapSurface surface;
  surface.SetSize(4, 4, TPixelFormat::BGRA);
  canvas_->fail_allocation = true;
  TBitmap bitmap;
  EXPECT_THROW(bitmap.Assign(&surface), runtime::EOutOfMemory);
  canvas_->fail_allocation = false;
}

}  // namespace
}  // namespace imaging
