#include "capture/windows/virtual_camera/virtual_camera_registry.h"

#include <cwchar>

namespace capture::virtual_camera {

namespace {

constexpr wchar_t kVideoInstanceRoot[] = L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance";
constexpr wchar_t kAudioInstanceRoot[] = L"CLSID\\{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\Instance";
constexpr const wchar_t* kInstanceRoots[] = {kVideoInstanceRoot, kAudioInstanceRoot};

std::wstring Wide(const std::string& text) {
  if (text.empty())
    return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

HRESULT SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  return HRESULT_FROM_WIN32(rc);
}

// Creates (or opens) HKCR\path for writing.
HRESULT CreateKey(const std::wstring& path, HKEY& key) {
  return HRESULT_FROM_WIN32(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0,
                                            KEY_WRITE, nullptr, &key, nullptr));
}

HRESULT DeleteTree(const std::wstring& path) {
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? S_FALSE : HRESULT_FROM_WIN32(rc);
}

std::wstring ClassKey() {
  return std::wstring(L"CLSID\\") + kVirtualCameraClsidText;
}

}  // namespace

std::vector<std::pair<std::wstring, std::wstring>> PropertyBagValues(
    const TVirtualCameraInstance& instance) {
  std::vector<std::pair<std::wstring, std::wstring>> values = {
      {L"CLSID", instance.clsid},
      {L"FriendlyName", Wide(instance.friendly_name)},
      {instance.audio_input ? L"WaveInID" : L"DevicePath", Wide(instance.device_path)},
  };
  if (instance.description)
    values.emplace_back(L"Description", Wide(*instance.description));
  values.emplace_back(
      kFormatValue,
      Wide(instance.format_text ? *instance.format_text : FormatText(instance.config.format)));
  if (!instance.config.more_formats.empty()) {
    std::string more;
    for (const TVirtualCameraFormat& format : instance.config.more_formats)
      more += (more.empty() ? "" : ";") + FormatText(format);
    values.emplace_back(kMoreFormatsValue, Wide(more));
  }
  if (instance.config.fault != TVirtualCameraFault::None) {
    values.emplace_back(kFaultValue, Wide(FaultText(instance.config.fault)));
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08X", instance.config.fault_code);
    values.emplace_back(kFaultCodeValue, code);
    values.emplace_back(kFaultAfterValue, std::to_wstring(instance.config.fault_after_frames));
  }
  return values;
}

HRESULT RegisterVirtualCameraServer(const std::wstring& dll_path) {
  HKEY key = nullptr;
  HRESULT hr = CreateKey(ClassKey(), key);
  if (FAILED(hr))
    return hr;
  hr = SetText(key, nullptr, L"Virtual camera");
  RegCloseKey(key);
  if (FAILED(hr))
    return hr;
  hr = CreateKey(ClassKey() + L"\\InprocServer32", key);
  if (FAILED(hr))
    return hr;
  hr = SetText(key, nullptr, dll_path);
  if (SUCCEEDED(hr))
    hr = SetText(key, L"ThreadingModel", L"Both");
  RegCloseKey(key);
  return hr;
}

HRESULT UnregisterVirtualCameraServer() {
  // Device entries of this class first, in both categories.
  for (const wchar_t* instance_root : kInstanceRoots) {
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, instance_root, 0, KEY_READ, &root) != ERROR_SUCCESS)
      continue;
    std::vector<std::wstring> ours;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      wchar_t clsid[64] = {};
      DWORD bytes = sizeof clsid - sizeof(wchar_t);
      if (RegGetValueW(root, name, L"CLSID", RRF_RT_REG_SZ, nullptr, clsid, &bytes) ==
              ERROR_SUCCESS &&
          _wcsicmp(clsid, kVirtualCameraClsidText) == 0)
        ours.emplace_back(name);
    }
    RegCloseKey(root);
    for (const auto& entry : ours)
      DeleteTree(std::wstring(instance_root) + L"\\" + entry);
  }
  const HRESULT hr = DeleteTree(ClassKey());
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RegisterVirtualCameraInstance(const TVirtualCameraInstance& instance) {
  if (instance.key.empty())
    return E_INVALIDARG;
  HKEY key = nullptr;
  const wchar_t* root = instance.audio_input ? kAudioInstanceRoot : kVideoInstanceRoot;
  HRESULT hr = CreateKey(std::wstring(root) + L"\\" + Wide(instance.key), key);
  if (FAILED(hr))
    return hr;
  for (const auto& [name, value] : PropertyBagValues(instance)) {
    hr = SetText(key, name.c_str(), value);
    if (FAILED(hr))
      break;
  }
  RegCloseKey(key);
  return hr;
}

HRESULT UnregisterVirtualCameraInstance(const std::string& key) {
  if (key.empty())
    return E_INVALIDARG;
  for (const wchar_t* root : kInstanceRoots) {
    const HRESULT hr = DeleteTree(std::wstring(root) + L"\\" + Wide(key));
    if (FAILED(hr))
      return hr;
  }
  return S_OK;
}

std::vector<TVirtualCameraInstance> DefaultVirtualCameraInstances() {
  TVirtualCameraInstance rgb;
  rgb.key = "VirtualCamera1";
  rgb.friendly_name = "Virtual Camera";
  rgb.device_path = "virtual-camera:1";
  rgb.description = "Test pattern, RGB32 640x480 at 30 frames per second";
  TVirtualCameraInstance yuy2;
  yuy2.key = "VirtualCamera2";
  yuy2.friendly_name = "Virtual Camera (YUY2)";
  yuy2.device_path = "virtual-camera:2";
  yuy2.description = "Test pattern, YUY2 1280x720 at 15 frames per second";
  yuy2.config.format = {TPatternFormat::YUY2, 1280, 720, 15};
  return {rgb, yuy2};
}

}  // namespace capture::virtual_camera
