// The Linux grabber's surface: what the presenting thread offers, what converts, and which frame
// a read-back on either thread takes.
#include "capture/linux/linux_frame_surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/linux/support/gst_test_pipeline.h"

namespace capture {
namespace {

using testing::MakeSample;

// A 4 x 2 BGRx frame whose every pixel has the blue value `blue`; with `short_by` bytes cut off.
TGstSamplePtr Frame(std::uint8_t blue, std::size_t short_by = 0) {
  std::vector<std::uint8_t> bytes(4 * 2 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 4)
    bytes[i] = blue;
  bytes.resize(bytes.size() - short_by);
  return MakeSample("video/x-raw,format=BGRx,width=4,height=2,framerate=30/1", bytes);
}

// Runs `work` on another thread (the presenting thread) and waits for it.
void OnPresentingThread(std::thread::id& presenting, const std::function<void()>& work) {
  std::thread thread([&] {
    presenting = std::this_thread::get_id();
    work();
  });
  thread.join();
}

// The copy's size and the blue value of its first pixel.
struct TCopy {
  TFrameSize size;
  int blue = -1;
};
TCopy Copy(TLinuxFrameSurface& surface) {
  TLockedFrame locked;
  if (!surface.LockSystemMemory(locked))
    return {};
  TCopy copy{{locked.Width, locked.Height}, locked.Data[0]};
  surface.UnlockSystemMemory();
  return copy;
}

TEST(LinuxFrameSurfaceTest, HoldsNothingBeforeTheFirstFrame) {
  TLinuxFrameSurface surface;
  TFrameSize size;
  TLockedFrame locked;
  EXPECT_FALSE(surface.HasFrameSurface());
  EXPECT_FALSE(surface.LoadBufferToSystemMemory({}));
  EXPECT_FALSE(surface.GetSourceSize(size));
  EXPECT_FALSE(surface.LockSystemMemory(locked));
}

// An offered frame converts at its own size, or at a target size; the copy's rows are the
// target's width apart.
TEST(LinuxFrameSurfaceTest, OfferedFrameConvertsAtItsOwnSizeOrTheTarget) {
  TLinuxFrameSurface surface;
  std::thread::id presenting;
  bool loaded = false;
  OnPresentingThread(presenting, [&] {
    surface.Offer(Frame(10));
    loaded = surface.LoadBufferToSystemMemory({});
  });
  ASSERT_TRUE(loaded);
  TFrameSize size;
  ASSERT_TRUE(surface.GetSourceSize(size));
  EXPECT_EQ(size, (TFrameSize{4, 2}));
  TLockedFrame locked;
  ASSERT_TRUE(surface.LockSystemMemory(locked));
  EXPECT_EQ(locked.Pitch, 16);
  surface.UnlockSystemMemory();
  EXPECT_EQ(Copy(surface).blue, 10);

  ASSERT_TRUE(surface.LoadBufferToSystemMemory({2, 1}));  // the same frame, scaled
  EXPECT_EQ(Copy(surface).size, (TFrameSize{2, 1}));
  EXPECT_EQ(Copy(surface).blue, 10);
  ASSERT_TRUE(surface.GetSourceSize(size));
  EXPECT_EQ(size, (TFrameSize{2, 1}));
}

// A frame that does not convert is counted and dropped; the copy and the frame a later read-back
// at another size takes stay those of the last good frame.
TEST(LinuxFrameSurfaceTest, RefusedFrameNeverDisplacesTheLastGoodOne) {
  TLinuxFrameSurface surface;
  std::thread::id presenting;
  bool good = false;
  bool refused = true;
  OnPresentingThread(presenting, [&] {
    surface.Offer(Frame(20));
    good = surface.LoadBufferToSystemMemory({});
    surface.Offer(Frame(30, 1));  // a byte short
    refused = !surface.LoadBufferToSystemMemory({});
  });
  EXPECT_TRUE(good);
  EXPECT_TRUE(refused);
  EXPECT_EQ(surface.RefusedFrames(), 1u);
  EXPECT_EQ(Copy(surface).blue, 20);
  ASSERT_TRUE(surface.LoadBufferToSystemMemory({3, 3}));
  EXPECT_EQ(Copy(surface).size, (TFrameSize{3, 3}));
  EXPECT_NEAR(Copy(surface).blue, 20, 1);  // scaled
}

// A read-back on the main thread (a copy at another size) re-reads the frame last handed over,
// not one the presenting thread has offered since and not yet presented.
TEST(LinuxFrameSurfaceTest, MainThreadReadBackTakesTheLastConvertedFrame) {
  TLinuxFrameSurface surface;
  std::thread::id presenting;
  OnPresentingThread(presenting, [&] {
    surface.Offer(Frame(40));
    EXPECT_TRUE(surface.LoadBufferToSystemMemory({}));
    surface.Offer(Frame(50));
  });
  ASSERT_TRUE(surface.LoadBufferToSystemMemory({}));
  EXPECT_EQ(Copy(surface).blue, 40);
  EXPECT_EQ(surface.RefusedFrames(), 0u);
}

// An uncompressed frame at its own size is only checked on arrival and then converted once,
// straight into the caller's rows (a bitmap's): opaque, the padding of each row untouched, the
// last good frame also after a refused one. Once something has locked the copy, the copy
// serves instead; at another size it never writes.
TEST(LinuxFrameSurfaceTest, UncompressedFrameIsConvertedStraightIntoTheCallersRows) {
  TLinuxFrameSurface surface;
  std::thread::id presenting;
  bool loaded = false;
  OnPresentingThread(presenting, [&] {
    surface.Offer(Frame(80));
    loaded = surface.LoadBufferToSystemMemory({});
    surface.Offer(Frame(90, 1));  // a byte short: refused
    EXPECT_FALSE(surface.LoadBufferToSystemMemory({}));
  });
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(surface.CanWriteFrame({2, 1}));
  ASSERT_TRUE(surface.CanWriteFrame({4, 2}));
  constexpr std::int32_t kPitch = 20;  // a pixel of padding per row
  std::vector<std::uint8_t> rows(kPitch * 2, 0x33);
  ASSERT_TRUE(surface.WriteFrame(rows.data(), kPitch, {4, 2}));
  for (std::size_t y = 0; y < 2; ++y) {
    for (std::size_t x = 0; x < 5; ++x) {
      const std::uint8_t* pixel = &rows[y * kPitch + x * 4];
      if (x == 4) {
        EXPECT_EQ(pixel[0], 0x33) << "padding of row " << y;
        continue;
      }
      EXPECT_EQ(pixel[0], 80) << x << "," << y;
      EXPECT_EQ(pixel[3], 0xFF) << x << "," << y;
    }
  }
  EXPECT_EQ(Copy(surface).blue, 80);
  EXPECT_FALSE(surface.CanWriteFrame({4, 2}));  // the copy exists now: it is copied instead
}

// After Close the surface holds no sample (the pipeline may stop) and takes no more; the copy
// already made stays readable.
TEST(LinuxFrameSurfaceTest, CloseLetsGoOfEverySampleAndRefusesOffers) {
  TLinuxFrameSurface surface;
  std::thread::id presenting;
  OnPresentingThread(presenting, [&] {
    surface.Offer(Frame(60));
    EXPECT_TRUE(surface.LoadBufferToSystemMemory({}));
  });
  surface.Close();
  bool loaded = true;
  OnPresentingThread(presenting, [&] {
    surface.Offer(Frame(70));
    loaded = surface.LoadBufferToSystemMemory({});
  });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(surface.RefusedFrames(), 0u);
  EXPECT_EQ(Copy(surface).blue, 60);
}

}  // namespace
}  // namespace capture
