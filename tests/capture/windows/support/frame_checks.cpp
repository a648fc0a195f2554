#include "capture/windows/support/frame_checks.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "capture/device/video_capture_device.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/thread.h"

namespace capture::testing_support {

using namespace capture::virtual_camera;

bool ServeUntil(const std::function<bool()>& done, std::chrono::seconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    {
      std::unique_lock<std::recursive_mutex> lock(runtime::ThreadLock());
      if (!runtime::MainThreadServeCondition().wait_until(
              lock, deadline, [] { return runtime::SyncListCount() > 0; }))
        return done();
    }
    runtime::CheckSynchronize();
  }
  return true;
}

namespace {

constexpr UINT kRunWork = WM_APP + 1;

LRESULT CALLBACK WorkWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunWork) {
    (*reinterpret_cast<const std::function<void()>*>(lparam))();
    PostMessageW(window, WM_APP + 2, 0, 0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void RunInWindowMessage(const std::function<void()>& work) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WorkWindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"CaptureTestWorkWindow";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                nullptr, window_class.hInstance, nullptr);
  PostMessageW(window, kRunWork, 0, reinterpret_cast<LPARAM>(&work));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == window && msg.message == WM_APP + 2)
      break;
    DispatchMessageW(&msg);
  }
  DestroyWindow(window);
}

void CheckPattern(imaging::TBitmap& bitmap, const TVirtualCameraFormat& format, TSeenFrame& seen) {
  imaging::TBitmapData data;
  seen.width = bitmap.Width();
  seen.height = bitmap.Height();
  if (!bitmap.Map(imaging::TMapAccess::Read, data)) {
    seen.bad_pixels = -1;
    return;
  }
  const int w = data.Width(), h = data.Height();
  seen.counter = ReadCounter(format.width, format.height, w, h, [&](int x, int y) {
    return static_cast<int>((data.GetPixel(x, y) >> 16) & 0xFF);
  });
  const int tolerance = format.subtype == TPatternFormat::RGB32 ? 0 : kYuvTolerance;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t actual = data.GetPixel(x, y);
      // A scaled picture samples the pattern where its pixel lies (pixel pairs are uniform,
      // so a halving is exact).
      const int sx = x * format.width / w, sy = y * format.height / h;
      if ((actual >> 24) != 0xFF)
        ++seen.not_opaque;
      if (ChromaBlended(format.subtype, format.width, format.height, seen.counter, sx, sy))
        continue;
      const std::uint32_t expected =
          ExpectedBgra(format.subtype, format.width, format.height, seen.counter, sx, sy);
      bool bad = false;
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        bad = bad || std::abs(a - e) > tolerance;
      }
      if (bad && seen.bad_pixels++ == 0) {
        std::ostringstream where;
        where << "(" << x << ", " << y << ") " << std::hex << actual << " not " << expected;
        seen.first_bad = where.str();
      }
    }
  }
  bitmap.Unmap(data);
}

TFrameRecorder::TFrameRecorder(TVideoCaptureDevice& device, TVirtualCameraFormat format)
    : device_(device), format_(format) {
  device_.SetOnSampleBufferReady(
      [this](runtime::TObject* sender, std::int64_t time) { OnFrame(sender, time); });
}

TFrameRecorder::~TFrameRecorder() {
  device_.SetOnSampleBufferReady(nullptr);
}

void TFrameRecorder::CopyScaled(std::int32_t width, std::int32_t height) {
  set_size_ = false;
  bitmap_.SetSize(width, height);
}

void TFrameRecorder::CopyOwnSize() {
  set_size_ = true;
}

bool TFrameRecorder::WaitFor(std::size_t count) {
  return ServeUntil([&] { return frames_.size() >= count; });
}

void TFrameRecorder::OnFrame(runtime::TObject* sender, std::int64_t time) {
  TSeenFrame seen;
  seen.time = time;
  seen.thread = runtime::CurrentThreadId();
  if (sender != &device_)
    seen.bad_pixels = -2;
  device_.SampleBufferToBitmap(bitmap_, set_size_);
  CheckPattern(bitmap_, format_, seen);
  frames_.push_back(seen);
  if (after_)
    after_(frames_.back());
}

}  // namespace capture::testing_support
