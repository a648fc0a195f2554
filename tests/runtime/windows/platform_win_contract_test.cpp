// The runtime's contract suite on the Windows platform, with the real system under Wine.
#include "runtime/contract/runtime_contract.h"
#include "runtime/platform.h"
#include "runtime/windows/platform_win.h"
#include "runtime/windows/support/win_test_support.h"
#include "runtime/windows/wide_text.h"

namespace {

class TWinContractTarget final : public runtime_contract::TContractTarget {
 public:
  std::unique_ptr<runtime::TPlatform> CreatePlatform() override {
    return runtime::CreatePlatform();
  }
  std::unique_ptr<runtime::TCustomForm> CreatePlainForm(const std::string& caption) override {
    return runtime::CreatePlainForm(caption);
  }
  std::optional<std::string> OpenErrorBoxText() override {
    HWND box = runtime::testing::FindThreadMessageBox();
    if (box == nullptr)
      return std::nullopt;
    const runtime::testing::TBoxSeen seen = runtime::testing::ReadBox(box);
    if (seen.caption != L"Error")
      return std::nullopt;
    return runtime::Utf16ToUtf8(seen.text);
  }
  void CloseErrorBox() override {
    HWND box = runtime::testing::FindThreadMessageBox();
    if (box != nullptr)
      runtime::testing::ClickOk(box);
  }
  bool TimerExists(runtime::TPlatform& platform, runtime::TTimerHandle handle) override {
    auto* win = dynamic_cast<runtime::TPlatformWin*>(&platform);
    return win != nullptr && win->TimerData().Contains(handle);
  }
};

}  // namespace

RUNTIME_CONTRACT_INSTANTIATE(Win32, [] { return std::make_unique<TWinContractTarget>(); });
