// The plumbing both DirectShow filters of ours share (the virtual camera's source filter and
// the AVI audio writer), each unconnected and through Wine's real filter graph: the one pin's
// identity, direction and lookup, the filter's class, name, graph, clock and state, and the
// answers of an unconnected pin.
#include <dshow.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "capture/windows/avi_audio_writer.h"
#include "capture/windows/com/com_ptr.h"
#include "capture/windows/support/registered_cameras.h"
#include "capture/windows/virtual_camera/virtual_camera_config.h"
#include "capture/windows/virtual_camera_moniker.h"

namespace capture {
namespace {

using testing_support::CameraInstance;
using testing_support::TComApartment;
using windows::TComPtr;

TComPtr<IBaseFilter> VirtualCamera() {
  TComPtr<IBaseFilter> filter;
  auto moniker = windows::MakeVirtualCameraMoniker(CameraInstance("Plumbing", "Plumbing"),
                                                   testing_support::VirtualCameraDllPath());
  if (moniker)
    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
  return filter;
}

TComPtr<IBaseFilter> AviAudioWriter() {
  return TComPtr<IBaseFilter>::Attach(new windows::TAviAudioWriter(L"never made.avi"));
}

// The same object, compared through IUnknown.
bool SameObject(IUnknown* a, IUnknown* b) {
  TComPtr<IUnknown> ua, ub;
  a->QueryInterface(IID_IUnknown, ua.PutVoid());
  b->QueryInterface(IID_IUnknown, ub.PutVoid());
  return ua && ua.Get() == ub.Get();
}

// The camera's class as it is registered.
CLSID VirtualCameraClass() {
  CLSID clsid{};
  CLSIDFromString(virtual_camera::kVirtualCameraClsidText, &clsid);
  return clsid;
}

struct TFilterCase {
  const char* name;
  TComPtr<IBaseFilter> (*make)();
  CLSID (*clsid)();
  const wchar_t* pin_name;
  PIN_DIRECTION direction;
};

const TFilterCase kFilters[] = {
    {"virtual camera", VirtualCamera, VirtualCameraClass, L"Capture", PINDIR_OUTPUT},
    {"AVI audio writer", AviAudioWriter, [] { return CLSID_NULL; }, L"Input", PINDIR_INPUT},
};

// Runs `check` on a new filter of each kind, and its pin.
template <typename Check>
void ForEachFilter(Check check) {
  TComApartment com;
  for (const TFilterCase& c : kFilters) {
    SCOPED_TRACE(c.name);
    TComPtr<IBaseFilter> filter = c.make();
    ASSERT_TRUE(filter);
    TComPtr<IPin> pin;
    ASSERT_EQ(S_OK, filter->FindPin(c.pin_name, pin.Put()));
    check(c, *filter.Get(), *pin.Get());
  }
}

TEST(SinglePinFilterTest, TheOnePinIsFoundListedAndNamed) {
  ForEachFilter([](const TFilterCase& c, IBaseFilter& filter, IPin& pin) {
    CLSID clsid{};
    EXPECT_EQ(S_OK, filter.GetClassID(&clsid));
    EXPECT_EQ(c.clsid(), clsid);

    TComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, filter.EnumPins(pins.Put()));
    TComPtr<IPin> listed, more;
    ASSERT_EQ(S_OK, pins->Next(1, listed.Put(), nullptr));
    EXPECT_EQ(S_FALSE, pins->Next(1, more.Put(), nullptr));
    EXPECT_TRUE(SameObject(listed.Get(), &pin));
    IPin* missing = listed.Get();
    EXPECT_EQ(VFW_E_NOT_FOUND, filter.FindPin(L"Other", &missing));
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ(E_POINTER, filter.FindPin(c.pin_name, nullptr));

    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, pin.QueryId(&id));
    EXPECT_STREQ(c.pin_name, id);
    CoTaskMemFree(id);
    PIN_DIRECTION direction{};
    EXPECT_EQ(S_OK, pin.QueryDirection(&direction));
    EXPECT_EQ(c.direction, direction);
    PIN_INFO info{};
    ASSERT_EQ(S_OK, pin.QueryPinInfo(&info));
    EXPECT_TRUE(SameObject(info.pFilter, &filter));
    EXPECT_EQ(c.direction, info.dir);
    EXPECT_STREQ(c.pin_name, info.achName);
    if (info.pFilter)
      info.pFilter->Release();
  });
}

TEST(SinglePinFilterTest, AnUnconnectedPinSaysSo) {
  ForEachFilter([](const TFilterCase& c, IBaseFilter&, IPin& pin) {
    IPin* other = &pin;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin.ConnectedTo(&other));
    EXPECT_EQ(nullptr, other);
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin.ConnectionMediaType(&type));
    EXPECT_EQ(S_FALSE, pin.Disconnect());
    // Each direction takes its own side of a connection; a stream comes into an input only.
    const HRESULT incoming = c.direction == PINDIR_INPUT ? S_OK : E_UNEXPECTED;
    EXPECT_EQ(incoming, pin.EndOfStream());
    EXPECT_EQ(incoming, pin.BeginFlush());
    EXPECT_EQ(incoming, pin.EndFlush());
    if (c.direction == PINDIR_INPUT) {
      EXPECT_EQ(E_UNEXPECTED, pin.Connect(&pin, nullptr));
    } else {
      EXPECT_EQ(E_UNEXPECTED, pin.ReceiveConnection(&pin, &type));
    }
  });
}

TEST(SinglePinFilterTest, TheGraphNamesAndHoldsTheFilter) {
  ForEachFilter([](const TFilterCase&, IBaseFilter& filter, IPin&) {
    FILTER_INFO info{};
    ASSERT_EQ(S_OK, filter.QueryFilterInfo(&info));
    EXPECT_STREQ(L"", info.achName);
    EXPECT_EQ(nullptr, info.pGraph);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, filter.GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);

    TComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, graph.PutVoid()));
    ASSERT_EQ(S_OK, graph->AddFilter(&filter, L"Named by the graph"));
    ASSERT_EQ(S_OK, filter.QueryFilterInfo(&info));
    EXPECT_STREQ(L"Named by the graph", info.achName);
    EXPECT_TRUE(info.pGraph && SameObject(info.pGraph, graph.Get()));
    if (info.pGraph)
      info.pGraph->Release();
    // The graph hands every filter its clock.
    TComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IReferenceClock, clock.PutVoid()));
    ASSERT_EQ(S_OK, filter.SetSyncSource(clock.Get()));
    TComPtr<IReferenceClock> kept;
    EXPECT_EQ(S_OK, filter.GetSyncSource(kept.Put()));
    EXPECT_EQ(clock.Get(), kept.Get());

    ASSERT_EQ(S_OK, graph->RemoveFilter(&filter));
    ASSERT_EQ(S_OK, filter.QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
  });
}

}  // namespace
}  // namespace capture
