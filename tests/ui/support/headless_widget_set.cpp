#include "ui/support/headless_widget_set.h"

#include <algorithm>

#include "ui/controls/button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/image.h"
#include "ui/controls/label.h"
#include "ui/controls/layout.h"
#include "ui/forms/form.h"

namespace ui::testing_support {

namespace {

// The common control side of every headless peer, over the interface `I` of its kind.
template <class I>
class THeadlessPeerOf : public I, public THeadlessControl {
 public:
  using THeadlessControl::THeadlessControl;

  void SetBounds(const imaging::TRectF& bounds) override { bounds_ = bounds; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void SetFocus() override { FocusThis(); }
  bool HasFocus() const override { return Focused(); }

 private:
  void FocusThis();
};

class THeadlessLayoutPeer final : public THeadlessPeerOf<IControlPeer> {
 public:
  using THeadlessPeerOf::THeadlessPeerOf;
};

class THeadlessTextPeer final : public THeadlessPeerOf<ITextPeer> {
 public:
  using THeadlessPeerOf::THeadlessPeerOf;
  void SetText(const std::string& text) override { text_ = text; }
};

class THeadlessComboBoxPeer final : public THeadlessPeerOf<IComboBoxPeer> {
 public:
  using THeadlessPeerOf::THeadlessPeerOf;
  void AddItem(const std::string& text) override { items_.push_back(text); }
  void SetItemIndex(int index) override { item_index_ = index; }
};

class THeadlessImagePeer final : public THeadlessPeerOf<IImagePeer> {
 public:
  using THeadlessPeerOf::THeadlessPeerOf;
  void Repaint() override { ++repaints_; }
  float SceneScale() const override { return 1.0f; }
};

}  // namespace

// The focus lives in the widget set: one control at a time.
template <class I>
void THeadlessPeerOf<I>::FocusThis() {
  SetFocused();
}

THeadlessControl::THeadlessControl(THeadlessWidgetSet& widget_set, TControl& control)
    : widget_set_(widget_set), control_(control) {
  widget_set_.controls_.push_back(this);
}

THeadlessControl::~THeadlessControl() {
  auto& list = widget_set_.controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (widget_set_.focused_ == this)
    widget_set_.focused_ = nullptr;
}

bool THeadlessControl::Focused() const {
  return widget_set_.focused_ == this;
}

void THeadlessControl::SetFocused() {
  widget_set_.focused_ = this;
}

void THeadlessControl::Click() {
  if (!enabled_)
    return;
  if (auto* button = dynamic_cast<TButton*>(&control_))
    button->PeerClicked();
}

void THeadlessControl::Choose(int index) {
  if (!enabled_ || index < 0 || index >= static_cast<int>(items_.size()))
    return;
  item_index_ = index;
  if (auto* combo_box = dynamic_cast<TComboBox*>(&control_))
    combo_box->PeerItemChosen(index);
}

void THeadlessControl::Type(const std::string& text) {
  if (!enabled_)
    return;
  text_ = text;
  if (auto* edit = dynamic_cast<TEdit*>(&control_))
    edit->PeerTextEdited(text);
}

void THeadlessControl::PressTab(bool forward) {
  if (TForm* form = control_.ParentForm())
    form->PeerTabPressed(forward);
}

void THeadlessControl::Paint(imaging::TCanvas& canvas) {
  if (auto* image = dynamic_cast<TImage*>(&control_))
    image->PaintOn(canvas);
}

THeadlessFormPeer::THeadlessFormPeer(THeadlessWidgetSet& widget_set, TForm& form)
    : widget_set_(widget_set), form_(form) {
  widget_set_.forms_.push_back(this);
}

THeadlessFormPeer::~THeadlessFormPeer() {
  auto& list = widget_set_.forms_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

runtime::TNativeWindow THeadlessFormPeer::NativeHandle() const {
  // The peer's address, never dereferenced as a window.
  return reinterpret_cast<runtime::TNativeWindow>(const_cast<THeadlessFormPeer*>(this));
}

void THeadlessFormPeer::SetClientSize(float width, float height) {
  client_size_ = {width, height};
}

imaging::TPointF THeadlessFormPeer::FrameSize(float client_width, float client_height) const {
  const imaging::TPointF margins = widget_set_.FrameMargins();
  return {client_width + margins.X, client_height + margins.Y};
}

void THeadlessFormPeer::Show() {
  const bool was_visible = visible_;
  visible_ = true;
  ++show_count_;
  if (!was_visible && widget_set_.ActivateOnShow())
    Activate();
}

void THeadlessFormPeer::Activate() {
  form_.PeerActivated(minimized_);
  if (!minimized_)
    form_.FocusFirst();
}

void THeadlessFormPeer::Deactivate() {
  form_.PeerDeactivated();
}

void THeadlessFormPeer::Minimize() {
  minimized_ = true;
  Deactivate();
}

void THeadlessFormPeer::Restore() {
  minimized_ = false;
  Activate();
}

void THeadlessFormPeer::Resize(float client_width, float client_height) {
  // As a system does, the window is not made smaller than its minimum.
  client_width = std::max(client_width, min_client_size_.X);
  client_height = std::max(client_height, min_client_size_.Y);
  client_size_ = {client_width, client_height};
  form_.PeerResized(client_width, client_height);
}

void THeadlessFormPeer::Close() {
  form_.PeerCloseRequested();
}

std::unique_ptr<IFormPeer> THeadlessWidgetSet::CreateFormPeer(TForm& form) {
  return std::make_unique<THeadlessFormPeer>(*this, form);
}

std::unique_ptr<IControlPeer> THeadlessWidgetSet::CreateLayoutPeer(TLayout& layout,
                                                                   IControlPeer& /*parent*/) {
  return std::make_unique<THeadlessLayoutPeer>(*this, layout);
}

std::unique_ptr<ITextPeer> THeadlessWidgetSet::CreateButtonPeer(TButton& button,
                                                                IControlPeer& /*parent*/) {
  return std::make_unique<THeadlessTextPeer>(*this, button);
}

std::unique_ptr<IComboBoxPeer> THeadlessWidgetSet::CreateComboBoxPeer(TComboBox& combo_box,
                                                                      IControlPeer& /*parent*/) {
  return std::make_unique<THeadlessComboBoxPeer>(*this, combo_box);
}

std::unique_ptr<ITextPeer> THeadlessWidgetSet::CreateEditPeer(TEdit& edit,
                                                              IControlPeer& /*parent*/) {
  return std::make_unique<THeadlessTextPeer>(*this, edit);
}

std::unique_ptr<ITextPeer> THeadlessWidgetSet::CreateLabelPeer(TLabel& label,
                                                               IControlPeer& /*parent*/) {
  return std::make_unique<THeadlessTextPeer>(*this, label);
}

std::unique_ptr<IImagePeer> THeadlessWidgetSet::CreateImagePeer(TImage& image,
                                                                IControlPeer& /*parent*/) {
  return std::make_unique<THeadlessImagePeer>(*this, image);
}

imaging::TPointF THeadlessWidgetSet::MeasureLabelText(const std::string& text) {
  // Characters, not bytes: continuation bytes of UTF-8 do not count.
  const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return {7.0f * static_cast<float>(characters), 16.0f};
}

THeadlessControl* THeadlessWidgetSet::PeerOf(const TControl& control) const {
  for (THeadlessControl* peer : controls_) {
    if (&peer->Control() == &control)
      return peer;
  }
  return nullptr;
}

THeadlessFormPeer* THeadlessWidgetSet::PeerOf(const TForm& form) const {
  for (THeadlessFormPeer* peer : forms_) {
    if (&peer->form_ == &form)
      return peer;
  }
  return nullptr;
}

}  // namespace ui::testing_support
