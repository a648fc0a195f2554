// The runtime's contract suite against the Qt platform.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "runtime/contract/runtime_contract.h"
#include "runtime/qt/platform_qt.h"

namespace {

// The open error box, when the modal widget is one.
QMessageBox* OpenErrorBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || box->windowTitle() != QStringLiteral("Error"))
    return nullptr;
  return box;
}

class TQtContractTarget final : public runtime_contract::TContractTarget {
 public:
  std::unique_ptr<runtime::TPlatform> CreatePlatform() override {
    return runtime::CreatePlatform();
  }
  std::unique_ptr<runtime::TCustomForm> CreatePlainForm(const std::string& caption) override {
    return runtime::CreatePlainForm(caption);
  }
  std::optional<std::string> OpenErrorBoxText() override {
    QMessageBox* box = OpenErrorBox();
    if (box == nullptr)
      return std::nullopt;
    return box->text().toStdString();
  }
  void CloseErrorBox() override {
    if (QMessageBox* box = OpenErrorBox())
      box->button(QMessageBox::Ok)->click();
  }
  bool TimerExists(runtime::TPlatform& platform, runtime::TTimerHandle handle) override {
    auto* qt = dynamic_cast<runtime::TPlatformQt*>(&platform);
    return qt != nullptr && qt->TimerData().Contains(handle);
  }
  int QuitRequests(runtime::TPlatform& platform) override {
    auto* qt = dynamic_cast<runtime::TPlatformQt*>(&platform);
    return qt != nullptr ? qt->QuitRequestsPosted() : -1;
  }
};

}  // namespace

RUNTIME_CONTRACT_INSTANTIATE(Qt, [] { return std::make_unique<TQtContractTarget>(); });
