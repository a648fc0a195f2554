#pragma once

// A DirectShow seam for the Windows capture tests: forwards to the system, fails one chosen
// step of a start with a chosen code, and watches the filter graphs and renderers it makes
// (the capture graph builder holds its graph), so a test can see that a start or stop released all
// of them. It watches them by aggregating each in an outer object of its own, which notes when its
// last reference goes: holding a reference itself would keep a renderer alive past its grabber.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/windows/com/com_ptr.h"
#include "capture/windows/direct_show_api.h"

namespace capture::testing_support {

enum class TStartStep {
  CaptureGraphBuilder,  // CoCreateInstance of the capture graph builder
  FilterGraph,          // CoCreateInstance of the filter graph
  MediaControl,         // the graph's IMediaControl
  AddCaptureFilter,     // AddFilter "Capture"
  CreateRenderer,       // CoCreateInstance of the video mixing renderer 9
  RenderingMode,        // SetRenderingMode
  AdviseAllocator,      // AdviseSurfaceAllocator
  AddRenderer,          // AddFilter "Video Mixing Renderer9"
  RenderStream,
  Run,
  GetState,                // the graph's state after Run
  SystemDeviceEnumerator,  // CoCreateInstance of the system device enumerator (enumeration)
};

const char* StepName(TStartStep step);

class TFailingDirectShowApi : public windows::TSystemDirectShowApi {
 public:
  // Fails `step` with `code` from now on; nothing fails with std::nullopt.
  void FailAt(std::optional<TStartStep> step, HRESULT code = E_FAIL);
  // Run, and the graph's state after it, answer these in place of the system's answers, while
  // the system still runs the graph as asked (a graph on its way, one whose source fails
  // late, one that settles paused); the system's answers again with std::nullopt.
  void AnswerRun(std::optional<HRESULT> result) { run_answer_ = result; }
  struct TStateAnswer {
    HRESULT result;
    OAFilterState state;
  };
  void AnswerState(std::optional<TStateAnswer> answer) { state_answer_ = answer; }
  // The time-out the last GetState was given; -1 before any.
  LONG LastStateTimeout() const { return last_state_timeout_; }
  // Filter graphs made so far.
  int GraphsMade() const { return graphs_made_; }
  // True when every object made since the last call has been released by everybody; `held`
  // then names the ones still alive. Forgets the released ones.
  bool AllReleased(std::string& held);
  // Graphs and renderers made here and still alive.
  std::int64_t LiveObjects() const;

  HRESULT CoCreateInstance(REFCLSID clsid, DWORD context, REFIID iid, void** out) override;
  HRESULT QueryMediaControl(IGraphBuilder& graph, IMediaControl** out) override;
  HRESULT AddFilter(IGraphBuilder& graph, IBaseFilter& filter, const wchar_t* name) override;
  HRESULT RenderStream(ICaptureGraphBuilder2& builder, const GUID* category, const GUID* media_type,
                       IBaseFilter& source, IBaseFilter* intermediate,
                       IBaseFilter* renderer) override;
  HRESULT Run(IMediaControl& control) override;
  HRESULT GetState(IMediaControl& control, LONG timeout_ms, OAFilterState* state) override;
  HRESULT SetRenderingMode(IVMRFilterConfig9& config, DWORD mode) override;
  HRESULT AdviseSurfaceAllocator(IVMRSurfaceAllocatorNotify9& notify, DWORD_PTR id,
                                 IVMRSurfaceAllocator9* allocator) override;

 private:
  bool Fails(TStartStep step) const { return fail_ == step; }

  std::optional<TStartStep> fail_;
  HRESULT code_ = E_FAIL;
  std::optional<HRESULT> run_answer_;
  std::optional<TStateAnswer> state_answer_;
  LONG last_state_timeout_ = -1;
  int graphs_made_ = 0;
  struct TWatched {
    std::string name;
    std::shared_ptr<bool> alive;  // cleared by the outer object when its last reference goes
  };
  std::vector<TWatched> made_;
};

}  // namespace capture::testing_support
