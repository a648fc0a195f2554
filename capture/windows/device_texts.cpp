#include "capture/windows/device_texts.h"

#include <oleauto.h>

#include <cstdio>

#include "capture/windows/com/com_ptr.h"
#include "runtime/text.h"
#include "runtime/windows/wide_text.h"

namespace capture::windows {

namespace {

constexpr HRESULT kGenFailure = static_cast<HRESULT>(0x8007001F);  // ERROR_GEN_FAILURE
constexpr HRESULT kNoSystemResources =
    static_cast<HRESULT>(0x800705AA);  // ERROR_NO_SYSTEM_RESOURCES

}  // namespace

std::string ReadDeviceText(IDirectShowApi& api, IMoniker* moniker, const wchar_t* name) {
  if (!moniker)
    return {};
  TComPtr<IPropertyBag> bag;
  if (FAILED(api.BindToStorage(*moniker, IID_IPropertyBag, bag.PutVoid())) || !bag)
    return {};
  VARIANT value;
  VariantInit(&value);
  bag->Read(name, &value, nullptr);
  std::string text;
  if (value.vt != VT_BSTR && value.vt != VT_EMPTY)
    VariantChangeType(&value, &value, 0, VT_BSTR);
  if (value.vt == VT_BSTR && value.bstrVal)
    text = runtime::Utf16ToUtf8(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
  VariantClear(&value);
  return text;
}

std::string StartFailureText(const char* what, HRESULT hr) {
  char text[256];
  std::snprintf(text, sizeof text, "%s (error 0x%08lX).", what,
                static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  std::string result = text;
  if (hr == kGenFailure)
    result += " Another program is probably using the camera.";
  else if (hr == kNoSystemResources)
    result +=
        " Another program is probably using the camera, or its USB port does not supply enough "
        "power.";
  else if (hr == kRunTimedOut)
    result +=
        runtime::Format(" Its filter graph did not reach the running state within %ld seconds.",
                        kRunningStateWaitMs / 1000);
  else if (hr == VFW_E_NOT_RUNNING)
    result += " Its filter graph stayed paused or stopped instead of running.";
  return result;
}

}  // namespace capture::windows
