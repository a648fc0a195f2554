#include "capture/windows/support/failing_direct_show_api.h"

#include <atomic>
#include <cwchar>
#include <utility>

namespace capture::testing_support {

namespace {

// The controlling unknown of an aggregated system object: its reference count is the object's;
// when it reaches 0 the inner object is released and `alive` cleared.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TWatchingOuter final : public IUnknown {
 public:
  explicit TWatchingOuter(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
  void SetInner(IUnknown* inner) { inner_ = inner; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const long left = --refs_;
    if (left == 0) {
      refs_ = 1;  // the inner object's end may pass through this unknown again
      if (IUnknown* inner = std::exchange(inner_, nullptr))
        inner->Release();
      *alive_ = false;
      delete this;
    }
    return static_cast<ULONG>(left);
  }

 private:
  ~TWatchingOuter() = default;
  std::atomic<long> refs_{1};
  IUnknown* inner_ = nullptr;  // the non-delegating unknown of the aggregated object; owned
  std::shared_ptr<bool> alive_;
};
#pragma GCC diagnostic pop

}  // namespace

const char* StepName(TStartStep step) {
  switch (step) {
    case TStartStep::CaptureGraphBuilder:
      return "CaptureGraphBuilder";
    case TStartStep::FilterGraph:
      return "FilterGraph";
    case TStartStep::MediaControl:
      return "MediaControl";
    case TStartStep::AddCaptureFilter:
      return "AddCaptureFilter";
    case TStartStep::CreateRenderer:
      return "CreateRenderer";
    case TStartStep::RenderingMode:
      return "RenderingMode";
    case TStartStep::AdviseAllocator:
      return "AdviseAllocator";
    case TStartStep::AddRenderer:
      return "AddRenderer";
    case TStartStep::RenderStream:
      return "RenderStream";
    case TStartStep::Run:
      return "Run";
    case TStartStep::GetState:
      return "GetState";
    case TStartStep::SystemDeviceEnumerator:
      return "SystemDeviceEnumerator";
  }
  return "?";
}

void TFailingDirectShowApi::FailAt(std::optional<TStartStep> step, HRESULT code) {
  fail_ = step;
  code_ = code;
}

bool TFailingDirectShowApi::AllReleased(std::string& held) {
  held.clear();
  for (const auto& watched : made_) {
    if (*watched.alive)
      held += (held.empty() ? "" : ", ") + watched.name;
  }
  made_.clear();
  return held.empty();
}

std::int64_t TFailingDirectShowApi::LiveObjects() const {
  std::int64_t live = 0;
  for (const auto& watched : made_)
    live += *watched.alive ? 1 : 0;
  return live;
}

HRESULT TFailingDirectShowApi::CoCreateInstance(REFCLSID clsid, DWORD context, REFIID iid,
                                                void** out) {
  const char* name = clsid == CLSID_FilterGraph ? "filter graph" : "video mixing renderer 9";
  if ((clsid == CLSID_CaptureGraphBuilder2 && Fails(TStartStep::CaptureGraphBuilder)) ||
      (clsid == CLSID_FilterGraph && Fails(TStartStep::FilterGraph)) ||
      (clsid == CLSID_VideoMixingRenderer9 && Fails(TStartStep::CreateRenderer))) {
    *out = nullptr;
    return code_;
  }
  if (clsid == CLSID_SystemDeviceEnum && Fails(TStartStep::SystemDeviceEnumerator)) {
    *out = nullptr;
    return code_;
  }
  // Only graphs and renderers are watched. (The capture graph builder cannot be aggregated;
  // it holds the graph, so the graph's end shows that the builder let it go.)
  if (clsid != CLSID_FilterGraph && clsid != CLSID_VideoMixingRenderer9)
    return TSystemDirectShowApi::CoCreateInstance(clsid, context, iid, out);
  // Aggregated: the outer object sees the object's last reference go.
  auto alive = std::make_shared<bool>(true);
  auto* outer = new TWatchingOuter(alive);
  IUnknown* inner = nullptr;
  HRESULT hr =
      ::CoCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&inner));
  if (FAILED(hr)) {
    outer->Release();
    *out = nullptr;
    return hr;
  }
  outer->SetInner(inner);
  hr = outer->QueryInterface(iid, out);
  outer->Release();  // the caller's reference (if any) holds it from here on
  if (SUCCEEDED(hr)) {
    if (clsid == CLSID_FilterGraph)
      ++graphs_made_;
    made_.push_back({name, alive});
  }
  return hr;
}

HRESULT TFailingDirectShowApi::QueryMediaControl(IGraphBuilder& graph, IMediaControl** out) {
  if (Fails(TStartStep::MediaControl)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return TSystemDirectShowApi::QueryMediaControl(graph, out);
}

HRESULT TFailingDirectShowApi::AddFilter(IGraphBuilder& graph, IBaseFilter& filter,
                                         const wchar_t* name) {
  const bool capture = std::wcscmp(name, L"Capture") == 0;
  if ((capture && Fails(TStartStep::AddCaptureFilter)) ||
      (!capture && Fails(TStartStep::AddRenderer)))
    return code_;
  return TSystemDirectShowApi::AddFilter(graph, filter, name);
}

HRESULT TFailingDirectShowApi::RenderStream(ICaptureGraphBuilder2& builder, const GUID* category,
                                            const GUID* media_type, IBaseFilter& source,
                                            IBaseFilter* intermediate, IBaseFilter* renderer) {
  if (Fails(TStartStep::RenderStream))
    return code_;
  return TSystemDirectShowApi::RenderStream(builder, category, media_type, source, intermediate,
                                            renderer);
}

HRESULT TFailingDirectShowApi::Run(IMediaControl& control) {
  if (Fails(TStartStep::Run))
    return code_;
  const HRESULT hr = TSystemDirectShowApi::Run(control);
  return run_answer_ && SUCCEEDED(hr) ? *run_answer_ : hr;
}

HRESULT TFailingDirectShowApi::GetState(IMediaControl& control, LONG timeout_ms,
                                        OAFilterState* state) {
  last_state_timeout_ = timeout_ms;
  if (Fails(TStartStep::GetState))
    return code_;
  const HRESULT hr = TSystemDirectShowApi::GetState(control, timeout_ms, state);
  if (!state_answer_)
    return hr;
  *state = state_answer_->state;
  return state_answer_->result;
}

HRESULT TFailingDirectShowApi::SetRenderingMode(IVMRFilterConfig9& config, DWORD mode) {
  if (Fails(TStartStep::RenderingMode))
    return code_;
  return TSystemDirectShowApi::SetRenderingMode(config, mode);
}

HRESULT TFailingDirectShowApi::AdviseSurfaceAllocator(IVMRSurfaceAllocatorNotify9& notify,
                                                      DWORD_PTR id,
                                                      IVMRSurfaceAllocator9* allocator) {
  if (Fails(TStartStep::AdviseAllocator))
    return code_;
  return TSystemDirectShowApi::AdviseSurfaceAllocator(notify, id, allocator);
}

}  // namespace capture::testing_support
