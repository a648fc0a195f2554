// The Windows camera with the virtual camera through Wine's real system device enumerator,
// capture graph builder, video mixing renderer 9 and Direct3D 9: frames, scaling, restarts,
// faults and stops while a frame waits in the hand-over.
#include "capture/windows/windows_video_capture_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/support/main_thread_fixture.h"
#include "capture/windows/shared_d3d9_device.h"
#include "capture/windows/support/failing_direct_show_api.h"
#include "capture/windows/support/frame_checks.h"
#include "capture/windows/support/process_counters.h"
#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "capture/windows/virtual_camera_moniker.h"
#include "imaging/bitmap/bitmap.h"
#include "imaging/bitmap/bitmap_data.h"
#include "runtime/exception.h"
#include "runtime/external_thread.h"
#include "runtime/thread.h"

namespace capture {
namespace {

using namespace capture::virtual_camera;
using testing_support::CameraInstance;
using testing_support::ServeUntil;
using testing_support::TComApartment;
using testing_support::TFailingDirectShowApi;
using testing_support::TFrameRecorder;
using testing_support::TRegisteredCameras;
using testing_support::TSeenFrame;
using testing_support::TStartStep;
using windows::MakeVirtualCameraMoniker;
using windows::TComPtr;
using windows::TWindowsVideoCaptureDevice;

// A camera made directly from an in-process moniker of the virtual camera.
TCaptureDevicePtr<TWindowsVideoCaptureDevice> MakeCamera(
    const TVirtualCameraInstance& instance,
    windows::IDirectShowApi& api = windows::SystemDirectShowApi()) {
  return MakeCaptureDevice<TWindowsVideoCaptureDevice>(nullptr, true,
                                                       MakeVirtualCameraMoniker(instance), api);
}

// The graph the capture filter is in; null when in none.
TComPtr<IFilterGraph> GraphOf(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (!filter || FAILED(filter->QueryFilterInfo(&info)))
    return {};
  return TComPtr<IFilterGraph>::Attach(info.pGraph);
}

// The reference count of a COM object, read by taking and dropping one.
ULONG ReferencesOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Returns once Direct3D has carried out every call made so far (it ends resources on its own
// thread): an event query issued now, waited for.
void FinishDirect3DWork() {
  IDirect3DDevice9* device = windows::GetSharedDevice();
  ASSERT_NE(nullptr, device);
  TComPtr<IDirect3DQuery9> query;
  ASSERT_HRESULT_SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_EVENT, query.Put()));
  ASSERT_HRESULT_SUCCEEDED(query->Issue(D3DISSUE_END));
  HRESULT hr;
  while ((hr = query->GetData(nullptr, 0, D3DGETDATA_FLUSH)) == S_FALSE) {
  }
  ASSERT_HRESULT_SUCCEEDED(hr);
}

// Watches Direct3D resources end: each gets an object of this as private data, which the
// resource releases when it is destroyed (on any thread).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TResourceEndWatch {
 public:
  // False when the resource refuses the private data.
  bool Watch(IDirect3DResource9& resource) {
    auto* marker = new TMarker(live_);
    const HRESULT hr = resource.SetPrivateData(kMarkerGuid, static_cast<IUnknown*>(marker),
                                               sizeof(IUnknown*), D3DSPD_IUNKNOWN);
    marker->Release();  // the resource's reference keeps it from here on
    return SUCCEEDED(hr);
  }
  // Watched resources not destroyed yet.
  int Live() const { return live_->load(); }

 private:
  // {7C0F7D0B-3F52-4B8E-9C55-1B2E5A0C6D41}
  static constexpr GUID kMarkerGuid = {
      0x7c0f7d0b, 0x3f52, 0x4b8e, {0x9c, 0x55, 0x1b, 0x2e, 0x5a, 0x0c, 0x6d, 0x41}};

  class TMarker final : public IUnknown {
   public:
    explicit TMarker(std::shared_ptr<std::atomic<int>> live) : live_(std::move(live)) { ++*live_; }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      if (iid != IID_IUnknown) {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
    STDMETHODIMP_(ULONG) Release() override {
      const long left = --refs_;
      if (left == 0) {
        --*live_;
        delete this;
      }
      return static_cast<ULONG>(left);
    }

   private:
    ~TMarker() = default;
    std::atomic<long> refs_{1};
    std::shared_ptr<std::atomic<int>> live_;
  };

  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};
#pragma GCC diagnostic pop

class WindowsVideoDeviceTest : public capture_test::TMainThreadFixture {
 protected:
  TComApartment com_;
};

TEST_F(WindowsVideoDeviceTest, FramesArriveOnTheMainThreadAsThePatternInOrderTimedByTheirStart) {
  const char* formats[] = {"RGB32 320x240 30", "YUY2 320x240 30", "RGB32 640x480 15",
                           "YUY2 1280x720 30", "NV12 640x480 30"};
  for (const char* text : formats) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    auto camera = MakeCamera(CameraInstance("Frames", "Frames", text));
    TFrameRecorder recorder(*camera, format);
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    ASSERT_TRUE(recorder.WaitFor(5));
    camera->StopCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());

    std::optional<std::uint32_t> previous;
    for (const TSeenFrame& frame : recorder.Frames()) {
      EXPECT_EQ(format.width, frame.width);
      EXPECT_EQ(format.height, frame.height);
      EXPECT_EQ(0, frame.bad_pixels) << "frame " << frame.counter << " " << frame.first_bad;
      EXPECT_EQ(0, frame.not_opaque) << "frame " << frame.counter;
      EXPECT_EQ(static_cast<std::int64_t>(frame.counter) * format.FrameDuration(), frame.time);
      EXPECT_EQ(runtime::MainThreadID(), frame.thread);
      if (previous) {
        EXPECT_LT(*previous, frame.counter);
      }
      previous = frame.counter;
    }
  }
}

TEST_F(WindowsVideoDeviceTest,
       CopyWithoutSetSizeScalesToTheBitmapAndLaterCopiesTakeTheFrameSizeAgain) {
  for (const char* text : {"RGB32 640x480 30", "YUY2 640x480 30", "NV12 640x480 30"}) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    auto camera = MakeCamera(CameraInstance("Scaled", "Scaled", text));
    TFrameRecorder recorder(*camera, format);
    recorder.CopyScaled(format.width / 2, format.height / 2);
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    ASSERT_TRUE(recorder.WaitFor(3));
    recorder.CopyOwnSize();
    const std::size_t scaled = recorder.Count();
    ASSERT_TRUE(recorder.WaitFor(scaled + 3));
    camera->StopCapture();

    // The first copy with set_size takes the size the frame was read back at (half); from the
    // next frame on the frames are read back at their own size again.
    for (std::size_t i = 0; i < recorder.Count(); ++i) {
      const TSeenFrame& frame = recorder.Frames()[i];
      const int divisor = i <= scaled ? 2 : 1;
      EXPECT_EQ(format.width / divisor, frame.width) << i;
      EXPECT_EQ(format.height / divisor, frame.height) << i;
      EXPECT_EQ(0, frame.bad_pixels) << i << " " << frame.first_bad;
      EXPECT_EQ(0, frame.not_opaque) << i;
    }
  }
}

TEST_F(WindowsVideoDeviceTest, CopyBeforeAnyStartLeavesTheBitmapAsItIs) {
  auto camera = MakeCamera(CameraInstance("Idle", "Idle"));
  for (const bool set_size : {true, false}) {
    imaging::TBitmap bitmap(4, 2);
    imaging::TBitmapData data;
    ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Write, data));
    data.SetPixel(1, 1, 0xFF123456u);
    bitmap.Unmap(data);
    camera->SampleBufferToBitmap(bitmap, set_size);
    EXPECT_EQ(4, bitmap.Width());
    EXPECT_EQ(2, bitmap.Height());
    ASSERT_TRUE(bitmap.Map(imaging::TMapAccess::Read, data));
    EXPECT_EQ(0xFF123456u, data.GetPixel(1, 1)) << set_size;
    bitmap.Unmap(data);
  }
}

TEST_F(WindowsVideoDeviceTest, EveryStartMakesANewGraphAndGrabberAroundTheSameCaptureFilter) {
  const TVirtualCameraFormat format = *ParseFormat("YUY2 320x240 60");
  TFailingDirectShowApi api;
  TComPtr<IBaseFilter> filter;
  {
    auto camera = MakeCamera(CameraInstance("Cycles", "Cycles", "YUY2 320x240 60"), api);
    filter = TComPtr<IBaseFilter>(camera->CaptureFilter());
    ASSERT_TRUE(filter);
    TFrameRecorder recorder(*camera, format);
    constexpr int kCycles = 200;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      const std::size_t before = recorder.Count();
      camera->StartCapture();
      ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State())
          << cycle << ": " << camera->LastStartError();
      EXPECT_EQ(filter.Get(), camera->CaptureFilter());
      EXPECT_TRUE(GraphOf(filter.Get())) << cycle;
      // A frame of this start reaches the event; the stop comes while the next ones flow.
      ASSERT_TRUE(recorder.WaitFor(before + 1)) << cycle;
      camera->StopCapture();
      ASSERT_EQ(TCaptureDeviceState::Stopped, camera->State()) << cycle;
      EXPECT_FALSE(GraphOf(filter.Get())) << cycle;
      EXPECT_EQ(nullptr, camera->Renderer());
      std::string held;
      EXPECT_TRUE(api.AllReleased(held)) << cycle << ": " << held;
    }
    EXPECT_EQ(kCycles, api.GraphsMade());
    for (const TSeenFrame& frame : recorder.Frames())
      EXPECT_EQ(0, frame.bad_pixels) << frame.first_bad;
  }
  filter.Reset();
  EXPECT_EQ(S_OK, testing_support::VirtualCameraCanUnloadNow()) << "nothing of the camera leaked";
}

// Each start takes references on the capture filter and the shared Direct3D device and makes
// Direct3D resources (the renderer's frame surfaces, the read-back texture and system-memory
// copy); after its stop every reference is back and every resource has ended, for RGB32 and
// for YUY2 (whose frames the renderer keeps in another kind of surface).
TEST_F(WindowsVideoDeviceTest, EveryCycleGivesBackItsReferencesAndDirect3DResources) {
  for (const char* text : {"RGB32 320x240 30", "YUY2 320x240 30"}) {
    SCOPED_TRACE(text);
    const TVirtualCameraFormat format = *ParseFormat(text);
    auto camera = MakeCamera(CameraInstance("Refs", "Refs", text));
    IBaseFilter* filter = camera->CaptureFilter();
    ASSERT_NE(nullptr, filter);
    IDirect3DDevice9* device = windows::GetSharedDevice();
    ASSERT_NE(nullptr, device);
    FinishDirect3DWork();
    const ULONG filter_references = ReferencesOf(filter);
    const ULONG device_references = ReferencesOf(device);

    TFrameRecorder recorder(*camera, format);
    TResourceEndWatch watch;
    std::size_t watched = 0;
    recorder.SetAfterCopy([&](const TSeenFrame&) {
      // Inside the frame event the renderer's thread waits in the hand-over: the grabber's
      // resources stay as they are.
      std::lock_guard lock(camera->Renderer()->Grabber().SurfaceLock());
      for (IDirect3DResource9* resource : camera->Renderer()->Frames().Resources()) {
        if (watch.Watch(*resource))
          ++watched;
      }
    });
    for (int cycle = 1; cycle <= 3; ++cycle) {
      SCOPED_TRACE(cycle);
      watched = 0;
      const std::size_t before = recorder.Count();
      camera->StartCapture();
      ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
      ASSERT_TRUE(recorder.WaitFor(before + 1));
      camera->StopCapture();
      // The frame surface, the texture and the system-memory copy, watched at each frame.
      EXPECT_LE(3u * (recorder.Count() - before), watched);
      FinishDirect3DWork();
      EXPECT_EQ(0, watch.Live()) << "Direct3D resources of the start still alive";
      EXPECT_EQ(filter_references, ReferencesOf(filter));
      EXPECT_EQ(device_references, ReferencesOf(device));
    }
  }
}

// The process's handles over start/stop cycles grow by what the system's own filter graphs keep
// (Wine's keeps one event per graph), measured through the seam on bare graphs in the same
// test, and by nothing else of ours. Now and then a start of the system's objects keeps one
// handle more for a while (seen with them alone too, without our code), so a few are allowed;
// a handle kept by every start, or by every fifth, is not.
TEST_F(WindowsVideoDeviceTest, CyclesKeepNoHandlesBeyondThoseOfTheSystemsGraphs) {
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  TFailingDirectShowApi api;
  auto camera = MakeCamera(CameraInstance("Handles", "Handles"), api);
  TFrameRecorder recorder(*camera, format);
  auto cycle = [&] {
    const std::size_t before = recorder.Count();
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    ASSERT_TRUE(recorder.WaitFor(before + 1));
    camera->StopCapture();
  };
  // The first starts load libraries and make the process's lasting objects (Direct3D's
  // threads among them).
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(cycle());
  ASSERT_LE(0, testing_support::ProcessHandleCount()) << "the process's handles cannot be counted";
  // A start's threads end on their own after its stop, and give their handles back as they do:
  // handles are counted once every thread a start made has gone (those that used the call queue
  // first, then the process's thread count back to what it was after the warm-up).
  std::int64_t threads = -1;
  auto settled_handles = [&] {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((runtime::ExternalThreadCount() > 0 ||
            (threads >= 0 && testing_support::ProcessThreadCount() > threads)) &&
           std::chrono::steady_clock::now() < guard)
      std::this_thread::yield();
    FinishDirect3DWork();
    return testing_support::ProcessHandleCount();
  };
  settled_handles();
  threads = testing_support::ProcessThreadCount();

  constexpr int kBareGraphs = 10;
  const std::int64_t before_bare = settled_handles();
  for (int i = 0; i < kBareGraphs; ++i) {
    TComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(api.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER,
                                                  IID_IGraphBuilder, graph.PutVoid()));
  }
  const std::int64_t kept_by_bare = settled_handles() - before_bare;
  ASSERT_EQ(0, kept_by_bare % kBareGraphs) << kept_by_bare;
  const std::int64_t per_graph = kept_by_bare / kBareGraphs;

  constexpr int kCycles = 40;
  constexpr std::int64_t kSystemsOwnSpares = 3;
  const int graphs_before = api.GraphsMade();
  const std::int64_t before = settled_handles();
  for (int i = 0; i < kCycles; ++i)
    ASSERT_NO_FATAL_FAILURE(cycle());
  const int graphs = api.GraphsMade() - graphs_before;
  EXPECT_EQ(kCycles, graphs);
  const std::int64_t kept = settled_handles() - before - graphs * per_graph;
  EXPECT_LE(0, kept);
  EXPECT_GE(kSystemsOwnSpares, kept) << per_graph << " handles kept per bare graph";
}

TEST_F(WindowsVideoDeviceTest,
       StartFailingAtAnyStepLeavesStoppedReleasesEverythingAndCanBeRetried) {
  const struct {
    TStartStep step;
    HRESULT code;
    const char* reason;
  } cases[] = {
      {TStartStep::CaptureGraphBuilder, E_OUTOFMEMORY,
       "The capture graph builder could not be created (error 0x8007000E)."},
      {TStartStep::FilterGraph, E_OUTOFMEMORY,
       "The filter graph could not be created (error 0x8007000E)."},
      {TStartStep::MediaControl, E_NOINTERFACE,
       "The filter graph has no media control (error 0x80004002)."},
      {TStartStep::AddCaptureFilter, E_FAIL,
       "The camera could not be added to the filter graph (error 0x80004005)."},
      {TStartStep::CreateRenderer, REGDB_E_CLASSNOTREG,
       "The video renderer could not be set up (error 0x80040154)."},
      {TStartStep::RenderingMode, E_FAIL,
       "The video renderer could not be set up (error 0x80004005)."},
      {TStartStep::AdviseAllocator, E_FAIL,
       "The video renderer could not be set up (error 0x80004005)."},
      {TStartStep::AddRenderer, E_FAIL,
       "The video renderer could not be set up (error 0x80004005)."},
      {TStartStep::RenderStream, VFW_E_CANNOT_CONNECT,
       "The camera could not be connected to the video renderer (error 0x80040217)."},
      {TStartStep::Run, static_cast<HRESULT>(0x8007001F),
       "The camera could not start (error 0x8007001F). Another program is probably using the "
       "camera."},
      {TStartStep::Run, static_cast<HRESULT>(0x800705AA),
       "The camera could not start (error 0x800705AA). Another program is probably using the "
       "camera, or its USB port does not supply enough power."},
      {TStartStep::Run, E_UNEXPECTED, "The camera could not start (error 0x8000FFFF)."},
      {TStartStep::GetState, E_FAIL, "The camera could not start (error 0x80004005)."},
  };
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  TFailingDirectShowApi api;
  auto camera = MakeCamera(CameraInstance("Steps", "Steps", "RGB32 320x240 30"), api);
  TFrameRecorder recorder(*camera, format);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::StepName(c.step));
    api.FailAt(c.step, c.code);
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(c.reason, camera->LastStartError());
    EXPECT_EQ(nullptr, camera->Renderer()) << "the grabber is gone";
    EXPECT_FALSE(GraphOf(camera->CaptureFilter())) << "the capture filter is in no graph";
    std::string held;
    EXPECT_TRUE(api.AllReleased(held)) << held;

    // The next start tries again from the beginning.
    api.FailAt(std::nullopt);
    const std::size_t before = recorder.Count();
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    EXPECT_EQ("", camera->LastStartError());
    ASSERT_TRUE(recorder.WaitFor(before + 1));
    camera->StopCapture();
    EXPECT_TRUE(api.AllReleased(held)) << held;
  }
}

// Run may return before the graph runs (S_FALSE): a start waits for the graph's state, a
// bounded time, and only the running state counts as started. A graph that fails on its way,
// is still in transition when the wait ends, or settles paused is a failed start with its
// reason, torn down whole (graph, renderer and the start's threads); the next start works.
TEST_F(WindowsVideoDeviceTest, StartWaitsForTheRunningStateAndFailsOnAnyOtherOutcome) {
  using TStateAnswer = TFailingDirectShowApi::TStateAnswer;
  constexpr char kPaused[] =
      "The camera could not start (error 0x80040226). Its filter graph stayed paused or stopped "
      "instead of running.";
  const struct {
    const char* name;
    std::optional<HRESULT> run;
    std::optional<TStateAnswer> state;
    const char* reason;  // null: the camera captures
  } cases[] = {
      {"StartingThenFailing", S_FALSE, TStateAnswer{E_FAIL, State_Running},
       "The camera could not start (error 0x80004005)."},
      {"StillInTransition", S_FALSE, TStateAnswer{VFW_S_STATE_INTERMEDIATE, State_Running},
       "The camera could not start (error 0x800705B4). Its filter graph did not reach the "
       "running state within 5 seconds."},
      {"SettledPaused", S_OK, TStateAnswer{S_OK, State_Paused}, kPaused},
      {"SettledPausedUnableToCue", S_FALSE, TStateAnswer{VFW_S_CANT_CUE, State_Paused}, kPaused},
      {"StartingThenRunning", S_FALSE, TStateAnswer{S_OK, State_Running}, nullptr},
      {"TheSystemsOwnAnswers", std::nullopt, std::nullopt, nullptr},
  };
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  TFailingDirectShowApi api;
  auto camera = MakeCamera(CameraInstance("Running", "Running", "RGB32 320x240 30"), api);
  TFrameRecorder recorder(*camera, format);
  auto capture_once = [&] {
    const std::size_t before = recorder.Count();
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    EXPECT_EQ("", camera->LastStartError());
    ASSERT_TRUE(recorder.WaitFor(before + 1));
    camera->StopCapture();
    std::string held;
    EXPECT_TRUE(api.AllReleased(held)) << held;
  };
  // The process's threads once those that used the call queue have ended and, given
  // `expected`, once no more than that run (a start's threads end on their own after its stop).
  // The first start makes the process's lasting ones.
  ASSERT_NO_FATAL_FAILURE(capture_once());
  auto settled_threads = [](std::int64_t expected) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((runtime::ExternalThreadCount() > 0 ||
            (expected >= 0 && testing_support::ProcessThreadCount() > expected)) &&
           std::chrono::steady_clock::now() < guard)
      std::this_thread::yield();
    return testing_support::ProcessThreadCount();
  };
  const std::int64_t threads = settled_threads(-1);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api.AnswerRun(c.run);
    api.AnswerState(c.state);
    if (!c.reason) {
      ASSERT_NO_FATAL_FAILURE(capture_once());
      EXPECT_EQ(windows::kRunningStateWaitMs, api.LastStateTimeout());
      continue;
    }
    camera->StartCapture();
    EXPECT_EQ(windows::kRunningStateWaitMs, api.LastStateTimeout());
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(c.reason, camera->LastStartError());
    EXPECT_EQ(nullptr, camera->Renderer()) << "the grabber is gone";
    EXPECT_FALSE(GraphOf(camera->CaptureFilter())) << "the capture filter is in no graph";
    std::string held;
    EXPECT_TRUE(api.AllReleased(held)) << held;
    EXPECT_GE(threads, settled_threads(threads)) << "threads of the failed start still run";

    api.AnswerRun(std::nullopt);
    api.AnswerState(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(capture_once());
  }
}

TEST_F(WindowsVideoDeviceTest, CameraWhoseFilterDoesNotBindFailsEveryStart) {
  auto rejected = CameraInstance("Unbound", "Unbound");
  rejected.format_text = "H264 640x480 30";  // a coding the virtual camera does not make
  auto camera = MakeCamera(rejected);
  EXPECT_EQ(nullptr, camera->CaptureFilter());
  EXPECT_EQ("Unbound", camera->Name()) << "still listed under its name";
  for (int attempt = 0; attempt < 2; ++attempt) {
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ("The camera's capture filter could not be made (error 0x80070057).",
              camera->LastStartError());
  }
}

TEST_F(WindowsVideoDeviceTest, FaultModesOfTheCameraShowAsFailedStartsOrMissingFrames) {
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  auto unconnectable = CameraInstance("NoConnect", "NoConnect");
  unconnectable.config.fault = TVirtualCameraFault::FailConnect;
  auto busy = CameraInstance("Busy", "Busy");
  busy.config.fault = TVirtualCameraFault::FailDelivery;
  {
    auto camera = MakeCamera(unconnectable);
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(0u, camera->LastStartError().find(
                      "The camera could not be connected to the video renderer"))
        << camera->LastStartError();
  }
  {
    // The camera's own start fails; the graph reports it (Run under Windows, the graph's state
    // under Wine).
    auto camera = MakeCamera(busy);
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    EXPECT_EQ(0u, camera->LastStartError().find("The camera could not start"))
        << camera->LastStartError();
    EXPECT_FALSE(GraphOf(camera->CaptureFilter()));
  }

  // Cameras that start but deliver nothing, or stop delivering after three frames: a healthy
  // camera started with them shows that time passed.
  auto silent_instance = CameraInstance("Silent", "Silent");
  silent_instance.config.fault = TVirtualCameraFault::NoFrames;
  auto breaking_instance = CameraInstance("Breaks", "Breaks");
  breaking_instance.config.fault = TVirtualCameraFault::FailDelivery;
  breaking_instance.config.fault_after_frames = 3;
  auto silent = MakeCamera(silent_instance);
  auto breaking = MakeCamera(breaking_instance);
  auto healthy = MakeCamera(CameraInstance("Healthy", "Healthy"));
  TFrameRecorder silent_frames(*silent, format), breaking_frames(*breaking, format),
      healthy_frames(*healthy, format);
  for (auto* camera : {silent.get(), breaking.get(), healthy.get()}) {
    camera->StartCapture();
    EXPECT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  }
  ASSERT_TRUE(breaking_frames.WaitFor(1));
  const std::size_t healthy_before = healthy_frames.Count();
  ASSERT_TRUE(healthy_frames.WaitFor(healthy_before + 10));
  for (auto* camera : {silent.get(), breaking.get(), healthy.get()}) {
    camera->StopCapture();
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
  }
  EXPECT_EQ(0u, silent_frames.Count());
  // Of its three frames, those the grabber did not drop (one may be pending when the next come).
  EXPECT_GE(3u, breaking_frames.Count());
  for (const TSeenFrame& frame : breaking_frames.Frames())
    EXPECT_GT(3u, frame.counter);
}

TEST_F(WindowsVideoDeviceTest, FrameEventThatRaisesDoesNotFreezeThePreview) {
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  auto camera = MakeCamera(CameraInstance("Raises", "Raises"));
  TFrameRecorder recorder(*camera, format);
  recorder.SetAfterCopy([&](const TSeenFrame&) {
    if (recorder.Count() <= 2)
      throw runtime::Exception("the handler failed");
  });
  camera->StartCapture();
  ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  ASSERT_TRUE(recorder.WaitFor(6)) << "later frames are still handed over";
  EXPECT_EQ(2u, camera->Renderer()->Grabber().FailedHandOvers());
  camera->StopCapture();
}

// Stops that come while a renderer thread holds a frame in the hand-over, waiting for the main
// thread: from the main thread outside any event (a click handler's situation, or the
// window's stop after the main loop has ended), and from inside a dispatched window message.
TEST_F(WindowsVideoDeviceTest, StopWhileAFrameWaitsForTheMainThreadCompletesWithoutItsEvent) {
  const TVirtualCameraFormat format = *ParseFormat("YUY2 640x480 30");
  for (const bool from_message : {false, true}) {
    SCOPED_TRACE(from_message ? "from a window message" : "from the main thread");
    auto camera = MakeCamera(CameraInstance("Held", "Held", "YUY2 640x480 30"));
    TFrameRecorder recorder(*camera, format);
    camera->StartCapture();
    ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
    // The main thread serves nothing: the first frame waits in its hand-over.
    capture_test::WaitForPendingCalls(1);
    if (from_message) {
      testing_support::RunInWindowMessage([&] { camera->StopCapture(); });
    } else {
      camera->StopCapture();
    }
    EXPECT_EQ(TCaptureDeviceState::Stopped, camera->State());
    // The let-go hand-over's call may still be queued; it does nothing and leaves nothing.
    runtime::CheckSynchronize();
    EXPECT_EQ(0u, recorder.Count()) << "the waiting frame raises no event";
    EXPECT_FALSE(GraphOf(camera->CaptureFilter()));
    EXPECT_EQ(0u, runtime::SyncListCount());
    // The camera starts again as before.
    camera->StartCapture();
    ASSERT_TRUE(recorder.WaitFor(1));
    camera->StopCapture();
  }
}

TEST_F(WindowsVideoDeviceTest, StopFromItsOwnFrameEventFinishesOnceTheHandOverHasEnded) {
  const TVirtualCameraFormat format = *ParseFormat("RGB32 320x240 30");
  auto camera = MakeCamera(CameraInstance("SelfStop", "SelfStop"));
  TFrameRecorder recorder(*camera, format);
  std::optional<TCaptureDeviceState> state_in_event;
  recorder.SetAfterCopy([&](const TSeenFrame&) {
    camera->StopCapture();
    state_in_event = camera->State();
  });
  camera->StartCapture();
  ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  ASSERT_TRUE(recorder.WaitFor(1));
  EXPECT_EQ(TCaptureDeviceState::Stopped, state_in_event);
  // The rest of the stop runs on the main thread once the frame's hand-over has returned.
  ASSERT_TRUE(ServeUntil([&] { return !GraphOf(camera->CaptureFilter()); }));
  EXPECT_EQ(1u, recorder.Count());
  recorder.SetAfterCopy(nullptr);
  camera->StartCapture();
  ASSERT_EQ(TCaptureDeviceState::Capturing, camera->State()) << camera->LastStartError();
  ASSERT_TRUE(recorder.WaitFor(2));
  camera->StopCapture();
}

}  // namespace
}  // namespace capture
