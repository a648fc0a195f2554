#include "ui/forms/form.h"

#include <algorithm>
#include <cmath>

#include "runtime/application.h"
#include "ui/peers/control_peer.h"
#include "ui/peers/user_event.h"
#include "ui/peers/widget_set.h"

namespace ui {

namespace {

// Appends the controls of `container` that take the focus, in tab order.
void CollectTabList(const TContainer& container, std::vector<TControl*>& list) {
  std::vector<TControl*> ordered;
  for (TControl* control : container.Controls()) {
    if (control->TabOrder() >= 0)
      ordered.push_back(control);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  for (TControl* control : ordered) {
    if (!control->EffectivelyEnabled())
      continue;
    if (control->CanFocus())
      list.push_back(control);
    CollectTabList(*control, list);
  }
}

TControl* FindIn(const TContainer& container, std::string_view name) {
  for (TControl* control : container.Controls()) {
    if (control->Name() == name)
      return control;
    if (TControl* found = FindIn(*control, name))
      return found;
  }
  return nullptr;
}

TControl* FocusedIn(const TContainer& container) {
  for (TControl* control : container.Controls()) {
    if (control->IsFocused())
      return control;
    if (TControl* found = FocusedIn(*control))
      return found;
  }
  return nullptr;
}

}  // namespace

TForm::TForm() = default;

TForm::~TForm() {
  // A form built without MakeForm still runs its destruction handler, though only the TForm
  // part of it is left by now.
  BeforeDestruction();
}

void TForm::AfterConstruction() {
  if (created_)
    return;
  created_ = true;
  DoCreate();
}

void TForm::BeforeDestruction() {
  if (destroyed_)
    return;
  destroyed_ = true;
  BeginDestruction();
  try {
    DoDestroy();
  } catch (const runtime::Exception& e) {
    if (runtime::Application != nullptr) {
      try {
        runtime::Application->HandleException(const_cast<runtime::Exception*>(&e));
      } catch (...) {
        // Nothing may leave a destruction.
      }
    }
  } catch (...) {
    // Nothing may leave a destruction.
  }
  // The controls go first (each drops its native side, children before parents), then the
  // window.
  DestroyComponents();
  peer_.reset();
}

void TForm::DoCreate() {
  if (on_create_)
    on_create_(this);
}

void TForm::DoActivate() {
  if (on_activate_)
    on_activate_(this);
}

void TForm::DoResize() {
  if (on_resize_)
    on_resize_(this);
}

void TForm::DoDestroy() {
  if (on_destroy_)
    on_destroy_(this);
}

IControlPeer* TForm::ContainerPeer() const {
  return peer_.get();
}

runtime::TNativeWindow TForm::WindowHandle() const {
  return peer_ ? peer_->NativeHandle() : nullptr;
}

void TForm::SetCaption(const std::string& caption) {
  if (caption == caption_)
    return;
  caption_ = caption;
  if (peer_)
    peer_->SetCaption(caption_);
  // The application's own title is left at its default, so it follows the main form's caption.
  runtime::TApplication* app = runtime::Application;
  if (app != nullptr && app->MainForm() == this && app->AppService() != nullptr)
    app->AppService()->SetTitle(caption_);
}

void TForm::SetClientSize(float width, float height) {
  width = std::max(width, 0.0f);
  height = std::max(height, 0.0f);
  if (width == client_width_ && height == client_height_)
    return;
  client_width_ = width;
  client_height_ = height;
  if (peer_)
    peer_->SetClientSize(client_width_, client_height_);
  Realign();
  DoResize();
}

void TForm::SetMinClientSize(float width, float height) {
  min_client_width_ = std::max(width, 0.0f);
  min_client_height_ = std::max(height, 0.0f);
  if (peer_)
    peer_->SetMinClientSize(min_client_width_, min_client_height_);
}

void TForm::SetWindowPos(float left, float top) {
  left_ = left;
  top_ = top;
  if (peer_)
    peer_->SetWindowPos(left_, top_);
}

void TForm::CreateWindowPeers() {
  IWidgetSet& widget_set = WidgetSet();
  peer_ = widget_set.CreateFormPeer(*this);
  peer_->SetCaption(caption_);
  peer_->SetMinClientSize(min_client_width_, min_client_height_);
  peer_->SetClientSize(client_width_, client_height_);
  peer_->SetWindowPos(left_, top_);
  for (TControl* control : Controls())
    control->CreatePeers(widget_set);
}

void TForm::Show() {
  if (!peer_)
    CreateWindowPeers();
  if (!shown_once_) {
    shown_once_ = true;
    FitWorkArea();
    if (position_ == TFormPosition::DesktopCenter) {
      const imaging::TRectF desktop = WidgetSet().DesktopRect();
      const imaging::TPointF frame = peer_->FrameSize(client_width_, client_height_);
      float left = desktop.Left + std::trunc((desktop.Width() - frame.X) / 2);
      float top = desktop.Top + std::trunc((desktop.Height() - frame.Y) / 2);
      // Within the work area where it fits there (not under a panel).
      const imaging::TRectF work = WidgetSet().WorkAreaRect();
      if (!work.IsEmpty()) {
        left = std::max(std::min(left, work.Right - frame.X), work.Left);
        top = std::max(std::min(top, work.Bottom - frame.Y), work.Top);
      }
      SetWindowPos(left, top);
    }
  }
  peer_->Show();
}

void TForm::FitWorkArea() {
  // A window larger than the work area (a large display scale) is made smaller, down to its
  // minimum, so that its frame fits.
  const imaging::TRectF work = WidgetSet().WorkAreaRect();
  if (work.IsEmpty())
    return;
  const imaging::TPointF frame = peer_->FrameSize(client_width_, client_height_);
  const float width = std::max(client_width_ - std::max(frame.X - work.Width(), 0.0f),
                               std::min(min_client_width_, client_width_));
  const float height = std::max(client_height_ - std::max(frame.Y - work.Height(), 0.0f),
                                std::min(min_client_height_, client_height_));
  SetClientSize(std::floor(width), std::floor(height));
}

void TForm::Hide() {
  if (peer_)
    peer_->Hide();
}

bool TForm::Visible() const {
  return peer_ && peer_->Visible();
}

void TForm::Close() {
  runtime::TApplication* app = runtime::Application;
  if (app != nullptr && app->MainForm() == this)
    app->Terminate();
  Hide();
}

std::vector<TControl*> TForm::TabList() const {
  std::vector<TControl*> list;
  CollectTabList(*this, list);
  return list;
}

TControl* TForm::FocusedControl() const {
  return FocusedIn(*this);
}

void TForm::SelectNext(bool forward) {
  const std::vector<TControl*> list = TabList();
  if (list.empty())
    return;
  const auto count = static_cast<std::ptrdiff_t>(list.size());
  const auto found = std::find(list.begin(), list.end(), FocusedControl());
  std::ptrdiff_t index;
  if (found == list.end()) {
    index = forward ? 0 : count - 1;
  } else {
    index = (found - list.begin() + (forward ? 1 : count - 1)) % count;
  }
  list[static_cast<std::size_t>(index)]->SetFocus();
}

void TForm::FocusFirst() {
  if (FocusedControl() != nullptr)
    return;
  const std::vector<TControl*> list = TabList();
  if (!list.empty())
    list.front()->SetFocus();
}

TControl* TForm::FindControl(std::string_view name) const {
  return FindIn(*this, name);
}

void TForm::PeerActivated(bool minimized) {
  RunUserEvent([&] {
    runtime::Screen().SetActiveForm(this);
    if (minimized)
      return;  // the restore that follows activates it
    if (activating_) {
      // An activation reported while the last one is still handled (a box opened and closed
      // by the handler): the window is active again, but the handler does not run again.
      window_active_ = true;
      return;
    }
    if (window_active_)
      return;
    const runtime::TApplicationState state = runtime::ApplicationState();
    if (state == runtime::TApplicationState::Terminating ||
        state == runtime::TApplicationState::Terminated) {
      return;
    }
    window_active_ = true;
    activating_ = true;
    struct TReset {
      bool& flag;
      ~TReset() { flag = false; }
    } reset{activating_};
    DoActivate();
  });
}

void TForm::PeerDeactivated() {
  window_active_ = false;
}

void TForm::PeerResized(float client_width, float client_height) {
  RunUserEvent([&] {
    if (client_width == client_width_ && client_height == client_height_)
      return;
    client_width_ = std::max(client_width, 0.0f);
    client_height_ = std::max(client_height, 0.0f);
    Realign();
    DoResize();
  });
}

void TForm::PeerMoved(float left, float top) {
  left_ = left;
  top_ = top;
}

void TForm::PeerCloseRequested() {
  RunUserEvent([&] { Close(); });
}

void TForm::PeerScaleChanged() {
  RunUserEvent([&] {
    for (TControl* control : Controls())
      control->PushBounds();
  });
}

void TForm::PeerTabPressed(bool forward) {
  RunUserEvent([&] { SelectNext(forward); });
}

}  // namespace ui
