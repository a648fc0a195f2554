#pragma once

#include <memory>
#include <string_view>

#include "imaging/control/image.h"
#include "imaging/control/image_host.h"
#include "ui/controls/control.h"

namespace imaging {
class TBitmap;
class TCanvas;
}  // namespace imaging

namespace ui {

class IImagePeer;

// The control that shows a picture: a control of the window framework that hosts the imaging
// layer's image control (which keeps the multi-resolution bitmap and paints it). It answers the
// image's questions (scale of the window, size, opacity), turns the image's repaint requests
// into the native side's, and hands the native side's paints to the image. A change of its size
// repaints it. It takes no focus. Main thread only.
class TImage : public TControl, public imaging::IImageHost {
 public:
  TImage();
  ~TImage() override;

  std::string_view ClassName() const override { return "TImage"; }

  // The hosted image control (owned).
  imaging::TImage& Picture() { return *picture_; }
  // The bitmap the image shows for the window's scale (see imaging::TImage::Bitmap).
  imaging::TBitmap& Bitmap() { return picture_->Bitmap(); }

  // Draws the image onto `canvas` in local coordinates; called by the native side's paint.
  void PaintOn(imaging::TCanvas& canvas);

  // imaging::IImageHost
  float SceneScale() const override;
  imaging::TPointF LocalSize() const override { return {Width(), Height()}; }
  float AbsoluteOpacity() const override { return 1.0f; }
  void Repaint() override;
  bool IsDesignTime() const override { return false; }

 protected:
  std::unique_ptr<IControlPeer> CreatePeer(IWidgetSet& widget_set, IControlPeer& parent) override;
  void Resized() override { Repaint(); }

 private:
  IImagePeer* ImagePeer() const;

  std::unique_ptr<imaging::TImage> picture_;
};

}  // namespace ui
