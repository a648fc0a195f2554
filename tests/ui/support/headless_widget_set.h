#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imaging/control/rect_f.h"
#include "ui/peers/control_peer.h"
#include "ui/peers/widget_set.h"

namespace imaging {
class TCanvas;
}

namespace ui {
class TControl;
}

// The widget set that the window logic's tests and the camera window's tests install instead of
// a native one.
namespace ui::testing_support {

class THeadlessWidgetSet;

// What every headless control peer records and how a test acts on it as a user would. Actions
// go through the control's portable entry points, exactly as a native side reports them, and
// obey the system's rules (a disabled control is not clicked).
class THeadlessControl {
 public:
  THeadlessControl(THeadlessWidgetSet& widget_set, TControl& control);
  THeadlessControl(const THeadlessControl&) = delete;
  THeadlessControl& operator=(const THeadlessControl&) = delete;
  virtual ~THeadlessControl();

  TControl& Control() const { return control_; }
  const imaging::TRectF& Bounds() const { return bounds_; }
  bool Enabled() const { return enabled_; }
  bool Focused() const;
  const std::string& Text() const { return text_; }
  const std::vector<std::string>& Items() const { return items_; }
  int ItemIndex() const { return item_index_; }
  int RepaintRequests() const { return repaints_; }

  // The user clicks the button (nothing while it is disabled).
  void Click();
  // The user picks the entry at `index` of the list.
  void Choose(int index);
  // The user replaces the edit's text with `text`, typing it.
  void Type(const std::string& text);
  // The user presses Tab (Shift+Tab when `forward` is false) while this control has the focus.
  void PressTab(bool forward);
  // The window paints the image onto `canvas`.
  void Paint(imaging::TCanvas& canvas);

 protected:
  // Makes this peer the one holding the focus.
  void SetFocused();

  THeadlessWidgetSet& widget_set_;  // not owning: outlives its peers
  TControl& control_;               // not owning: the control owns its peer
  imaging::TRectF bounds_;
  bool enabled_ = true;
  std::string text_;
  std::vector<std::string> items_;
  int item_index_ = -1;
  int repaints_ = 0;
};

// A headless window: records what the form pushes and lets a test be the system (activation,
// resizing, closing). Showing activates it, as on a desktop, unless told otherwise. Use it only
// with a platform that does not touch native windows.
class THeadlessFormPeer final : public IFormPeer {
 public:
  THeadlessFormPeer(THeadlessWidgetSet& widget_set, TForm& form);
  ~THeadlessFormPeer() override;

  // IFormPeer
  void SetBounds(const imaging::TRectF& /*bounds*/) override {}
  void SetEnabled(bool /*enabled*/) override {}
  void SetFocus() override {}
  bool HasFocus() const override { return false; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  void SetClientSize(float width, float height) override;
  void SetMinClientSize(float width, float height) override { min_client_size_ = {width, height}; }
  void SetWindowPos(float left, float top) override { position_ = {left, top}; }
  imaging::TPointF FrameSize(float client_width, float client_height) const override;
  void Show() override;
  void Hide() override { visible_ = false; }
  bool Visible() const override { return visible_; }
  // An opaque token that stands for this window with a platform that never touches windows
  // (the runtime's test platform matches owners of boxes by it); it is no real window.
  runtime::TNativeWindow NativeHandle() const override;

  const std::string& Caption() const { return caption_; }
  imaging::TPointF ClientSize() const { return client_size_; }
  imaging::TPointF MinClientSize() const { return min_client_size_; }
  imaging::TPointF WindowPos() const { return position_; }
  int ShowCount() const { return show_count_; }
  bool Minimized() const { return minimized_; }

  // The system's side.
  void Activate();
  void Deactivate();
  // Minimises (the window loses activation) or restores the window.
  void Minimize();
  void Restore();
  void Resize(float client_width, float client_height);
  void Close();

 private:
  friend class THeadlessWidgetSet;

  THeadlessWidgetSet& widget_set_;  // not owning
  TForm& form_;                     // not owning: the form owns its peer
  std::string caption_;
  imaging::TPointF client_size_;
  imaging::TPointF min_client_size_;
  imaging::TPointF position_;
  bool visible_ = false;
  bool minimized_ = false;
  int show_count_ = 0;
};

// The widget set of the window logic's tests: peers without any window system. A test installs
// it with SetWidgetSet and finds the peer of each control to act on it. Text is measured as 7
// logical pixels per character and 16 high. Main thread only.
class THeadlessWidgetSet final : public IWidgetSet {
 public:
  THeadlessWidgetSet() = default;
  THeadlessWidgetSet(const THeadlessWidgetSet&) = delete;
  THeadlessWidgetSet& operator=(const THeadlessWidgetSet&) = delete;
  ~THeadlessWidgetSet() override = default;

  std::unique_ptr<IFormPeer> CreateFormPeer(TForm& form) override;
  std::unique_ptr<IControlPeer> CreateLayoutPeer(TLayout& layout, IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateButtonPeer(TButton& button, IControlPeer& parent) override;
  std::unique_ptr<IComboBoxPeer> CreateComboBoxPeer(TComboBox& combo_box,
                                                    IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateEditPeer(TEdit& edit, IControlPeer& parent) override;
  std::unique_ptr<ITextPeer> CreateLabelPeer(TLabel& label, IControlPeer& parent) override;
  std::unique_ptr<IImagePeer> CreateImagePeer(TImage& image, IControlPeer& parent) override;
  imaging::TRectF DesktopRect() override { return desktop_; }
  // The desktop unless a test set a work area of its own.
  imaging::TRectF WorkAreaRect() override { return work_area_.IsEmpty() ? desktop_ : work_area_; }
  imaging::TPointF MeasureLabelText(const std::string& text) override;

  void SetDesktopRect(const imaging::TRectF& desktop) { desktop_ = desktop; }
  void SetWorkAreaRect(const imaging::TRectF& work_area) { work_area_ = work_area; }
  // Whether showing a window activates it (true by default).
  void SetActivateOnShow(bool activate) { activate_on_show_ = activate; }
  bool ActivateOnShow() const { return activate_on_show_; }
  // The frame that windows add around their client area (0 by default).
  void SetFrameMargins(float horizontal, float vertical) {
    frame_margins_ = {horizontal, vertical};
  }
  imaging::TPointF FrameMargins() const { return frame_margins_; }

  // The peer of `control`, null when it has none.
  THeadlessControl* PeerOf(const TControl& control) const;
  THeadlessFormPeer* PeerOf(const TForm& form) const;
  // The control peer holding the focus, null for none.
  THeadlessControl* Focused() const { return focused_; }

 private:
  friend class THeadlessControl;
  friend class THeadlessFormPeer;

  imaging::TRectF desktop_{0, 0, 1280, 1024};
  imaging::TRectF work_area_;
  imaging::TPointF frame_margins_;
  bool activate_on_show_ = true;
  std::vector<THeadlessControl*> controls_;  // not owning: the live peers
  std::vector<THeadlessFormPeer*> forms_;    // not owning
  THeadlessControl* focused_ = nullptr;      // not owning
};

}  // namespace ui::testing_support
