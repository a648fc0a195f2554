#include "ui/controls/image.h"

#include "imaging/control/canvas.h"
#include "ui/peers/control_peer.h"
#include "ui/peers/user_event.h"
#include "ui/peers/widget_set.h"

namespace ui {

TImage::TImage() : TControl(100, 100), picture_(std::make_unique<imaging::TImage>()) {
  picture_->SetHost(this);
}

TImage::~TImage() {
  // The hosted image must not call back into a host that is going away.
  picture_->SetHost(nullptr);
}

IImagePeer* TImage::ImagePeer() const {
  return static_cast<IImagePeer*>(Peer());  // made by CreatePeer below
}

void TImage::PaintOn(imaging::TCanvas& canvas) {
  RunUserEvent([&] { picture_->Paint(canvas); });
}

float TImage::SceneScale() const {
  IImagePeer* peer = ImagePeer();
  return peer != nullptr ? peer->SceneScale() : 1.0f;
}

void TImage::Repaint() {
  if (IImagePeer* peer = ImagePeer())
    peer->Repaint();
}

std::unique_ptr<IControlPeer> TImage::CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) {
  return widget_set.CreateImagePeer(*this, parent);
}

}  // namespace ui
