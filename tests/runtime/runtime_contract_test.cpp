// The contract suite run against the deterministic test platform, so that the suite itself
// is checked without a window system.
#include "runtime/contract/runtime_contract.h"

#include <memory>
#include <optional>
#include <string>

#include "runtime/support/test_form.h"
#include "runtime/support/test_platform.h"

namespace runtime_test {
namespace {

// Its "native window" exists once it has been shown.
class TPlainTestForm : public TTestForm {
 public:
  using TTestForm::TTestForm;
  void Show() override {
    TTestForm::Show();
    shown_ = true;
  }
  runtime::TNativeWindow WindowHandle() const override {
    return shown_ ? TTestForm::WindowHandle() : nullptr;
  }

 private:
  bool shown_ = false;
};

class TTestPlatformTarget : public runtime_contract::TContractTarget {
 public:
  std::unique_ptr<runtime::TPlatform> CreatePlatform() override {
    auto platform = std::make_unique<TTestPlatform>();
    platform->AllowBlockingWait(true);
    platform->SetBoxesStayOpen(true);
    platform->TickTimersWhenIdle(true);
    platform_ = platform.get();
    return platform;
  }
  std::unique_ptr<runtime::TCustomForm> CreatePlainForm(const std::string& caption) override {
    return std::make_unique<TPlainTestForm>(caption);
  }
  std::optional<std::string> OpenErrorBoxText() override {
    if (!platform_->BoxOpen() || platform_->Boxes().empty())
      return std::nullopt;
    return platform_->Boxes().back().text;
  }
  void CloseErrorBox() override { platform_->CloseBox(); }
  bool TimerExists(runtime::TPlatform&, runtime::TTimerHandle handle) override {
    return platform_->TimerExists(handle);
  }
  int QuitRequests(runtime::TPlatform&) override { return platform_->QuitRequests(); }

 private:
  TTestPlatform* platform_ = nullptr;  // not owning: the suite owns the platform
};

}  // namespace
}  // namespace runtime_test

RUNTIME_CONTRACT_INSTANTIATE(TestPlatform, [] {
  return std::unique_ptr<runtime_contract::TContractTarget>(
      std::make_unique<runtime_test::TTestPlatformTarget>());
});
