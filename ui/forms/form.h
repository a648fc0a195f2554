#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/application.h"
#include "runtime/custom_form.h"
#include "ui/controls/container.h"
#include "ui/controls/control.h"

namespace ui {

class IFormPeer;

// Where a form is placed when it is first shown.
enum class TFormPosition : std::uint8_t {
  Designed,       // at Left, Top
  DesktopCenter,  // centred on the desktop, the rectangle that spans all displays
};

// The window's border; only the resizable one is used by this program.
enum class TFormBorderStyle : std::uint8_t { Sizeable, Single };

// A top-level window with child controls. The portable form keeps its caption, client size,
// position and life-cycle events, runs the controls' alignment on every change of its client
// size, decides when the activation handler runs, and keeps the keyboard focus order. Its native
// side (IFormPeer) is made on the first Show by the widget set in use.
//
// Life cycle: build a form with MakeForm, which calls OnCreate once at the end of construction
// and makes sure that OnDestroy runs first in the destruction, while every control still exists.
// OnActivate runs each time the window becomes the active window: on its first showing, and
// again after another window (or a message box of this program) was active; not while the
// window stays active, not for an activation while it is minimised, not while another
// activation is still being handled, and not once the application has begun to terminate.
// Main thread only.
class TForm : public runtime::TCustomForm, public TContainer {
 public:
  TForm();
  ~TForm() override;

  std::string_view ClassName() const override { return "TForm"; }

  // runtime::TCustomForm
  // Makes the native window with its controls on the first call (placing it as Position
  // says), then shows it.
  void Show() override;
  runtime::TNativeWindow WindowHandle() const override;
  std::string Caption() const override { return caption_; }
  // Changes the title bar and, on the main form, the application's title; the same text
  // again does nothing.
  void SetCaption(const std::string& caption);

  float ClientWidth() const { return client_width_; }
  float ClientHeight() const { return client_height_; }
  void SetClientSize(float width, float height);
  // The smallest client area the user can give the window (0 x 0: none); a larger client area
  // set from code is kept.
  void SetMinClientSize(float width, float height);
  // The frame's top-left corner on the desktop.
  float Left() const { return left_; }
  float Top() const { return top_; }
  void SetWindowPos(float left, float top);
  TFormPosition Position() const { return position_; }
  void SetPosition(TFormPosition position) { position_ = position; }
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style) { border_style_ = style; }

  const TNotifyEvent& OnCreate() const { return on_create_; }
  void SetOnCreate(TNotifyEvent handler) { on_create_ = std::move(handler); }
  const TNotifyEvent& OnActivate() const { return on_activate_; }
  void SetOnActivate(TNotifyEvent handler) { on_activate_ = std::move(handler); }
  const TNotifyEvent& OnDestroy() const { return on_destroy_; }
  void SetOnDestroy(TNotifyEvent handler) { on_destroy_ = std::move(handler); }
  // Runs after each change of the client size, once the controls are realigned.
  void SetOnResize(TNotifyEvent handler) { on_resize_ = std::move(handler); }

  void Hide();
  // Closing always proceeds (no close handlers): the main form ends the application's main
  // loop, another form is hidden.
  void Close();
  bool Visible() const;
  // Keyboard focus: the controls that take it, in order (depth first by parent, siblings by
  // tab position, then creation order), leaving out disabled ones and those that take no focus.
  std::vector<TControl*> TabList() const;
  TControl* FocusedControl() const;
  // Moves the focus to the next (previous) control of TabList, wrapping around.
  void SelectNext(bool forward);
  // Focuses the first control of TabList when no control holds the focus.
  void FocusFirst();
  // The control of that name on this form (depth first), or null.
  TControl* FindControl(std::string_view name) const;

  // TContainer
  imaging::TRectF ClientRect() const override { return {0, 0, client_width_, client_height_}; }
  IControlPeer* ContainerPeer() const override;
  TForm* ParentForm() override { return this; }

  IFormPeer* Peer() const { return peer_.get(); }

  // Reported by the native side; each runs as a user event (an Exception is shown in the error
  // box and the program goes on).
  void PeerActivated(bool minimized);
  void PeerDeactivated();
  void PeerResized(float client_width, float client_height);
  void PeerMoved(float left, float top);
  void PeerCloseRequested();
  void PeerTabPressed(bool forward);
  // The window is shown at another display scale now: every control's native side takes its
  // bounds again (at the new scale) and the pictures repaint.
  void PeerScaleChanged();

  // Construction ended: OnCreate, once. Its errors pass to the caller (MakeForm).
  void AfterConstruction();
  // Destruction begins: OnDestroy once, then the controls and the native window are freed.
  // Called by the most derived destructor that MakeForm adds, so that the handler still sees
  // the whole form. An Exception of the handler is reported by the application's error
  // handling; nothing escapes.
  void BeforeDestruction();

 private:
  void DoCreate();
  void DoActivate();
  void DoDestroy();
  void DoResize();
  void CreateWindowPeers();
  void FitWorkArea();

  std::string caption_;
  float client_width_ = 0;
  float client_height_ = 0;
  float min_client_width_ = 0;
  float min_client_height_ = 0;
  float left_ = 0;
  float top_ = 0;
  TFormPosition position_ = TFormPosition::Designed;
  TFormBorderStyle border_style_ = TFormBorderStyle::Sizeable;
  TNotifyEvent on_create_;
  TNotifyEvent on_activate_;
  TNotifyEvent on_destroy_;
  TNotifyEvent on_resize_;
  std::unique_ptr<IFormPeer> peer_;
  bool shown_once_ = false;
  bool window_active_ = false;  // active as far as the activation handler is concerned
  bool activating_ = false;
  bool created_ = false;
  bool destroyed_ = false;
};

// The form class `F` as MakeForm builds it: its destructor first runs the form's
// BeforeDestruction, while the whole of `F` still exists.
template <class F>
class TFormOf final : public F {
 public:
  template <class... Args>
  explicit TFormOf(Args&&... args) : F(std::forward<Args>(args)...) {}
  ~TFormOf() override { this->BeforeDestruction(); }
};

// Builds a form of class `F` (a TForm) and runs its OnCreate at the end of construction.
template <class F, class... Args>
std::unique_ptr<F> MakeForm(Args&&... args) {
  auto form = std::make_unique<TFormOf<F>>(std::forward<Args>(args)...);
  form->AfterConstruction();
  return form;
}

// A factory for TApplication::CreateForm that builds the form with MakeForm.
template <class F>
runtime::TFormFactory FormFactory() {
  return [] { return std::unique_ptr<runtime::TCustomForm>(MakeForm<F>()); };
}

}  // namespace ui
