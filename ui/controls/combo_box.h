#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls/control.h"

namespace ui {

class IComboBoxPeer;

// A drop-down list of texts to choose one from. OnChange is raised only when the user chooses
// an entry other than the selected one; adding items or selecting from code raises nothing.
// Main thread only.
class TComboBox : public TControl {
 public:
  TComboBox() : TControl(100, 22) {}

  std::string_view ClassName() const override { return "TComboBox"; }

  const std::vector<std::string>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Appends an entry at the end; the selection stays as it is.
  void AddItem(const std::string& text);

  // The selected entry's position, -1 for none.
  int ItemIndex() const { return item_index_; }
  // Selects from code (out of range selects nothing); raises nothing.
  void SetItemIndex(int index);
  // The selected entry's text, empty with none.
  std::string Text() const;

  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

  bool CanFocus() const override { return true; }

  // Reported by the native side: the user chose the entry at `index`.
  void PeerItemChosen(int index);

 protected:
  std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) override;
  void PeerCreated() override;

 private:
  IComboBoxPeer* ListPeer() const;

  std::vector<std::string> items_;
  int item_index_ = -1;
  TNotifyEvent on_change_;
};

}  // namespace ui
