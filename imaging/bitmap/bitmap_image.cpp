#include "imaging/bitmap/bitmap_image.h"

#include "imaging/bitmap/canvas_manager.h"

namespace imaging {

TBitmapImage::~TBitmapImage() {
  if (handle_ != 0 && canvas_class_ != nullptr)
    canvas_class_->FinalizeBitmap(handle_);
}

void TBitmapImage::Release(TBitmapImage* image) {
  if (image == nullptr)
    return;
  if (image->DecreaseRefCount() == 0)
    delete image;
}

TCanvasClass& TBitmapImage::CanvasClass() {
  if (canvas_class_ == nullptr)
    canvas_class_ = TCanvasManager::DefaultCanvas();
  return *canvas_class_;
}

TBitmapHandle TBitmapImage::CreateHandle() {
  if (handle_ == 0 && width_ > 0 && height_ > 0) {
    handle_ = CanvasClass().InitializeBitmap(width_, height_, bitmap_scale_, pixel_format_);
  }
  return handle_;
}

}  // namespace imaging
