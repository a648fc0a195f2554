#pragma once

#include "runtime/exception.h"

namespace imaging {

// Errors of the imaging layer. Each carries its message text; the classes are reported by name.

// Drawing and copying between bitmaps ("Bitmap size must be equal in copy operation").
RUNTIME_EXCEPTION_CLASS(ECanvasException, ::runtime::Exception);
// No canvas class could be chosen ("No TCanvas implementation found").
RUNTIME_EXCEPTION_CLASS(ECanvasManagerException, ::runtime::Exception);
// A bitmap size above the canvas class's MaxBitmapSize ("Bitmap size too big.").
RUNTIME_EXCEPTION_CLASS(EBitmapSizeTooBig, ::runtime::Exception);

}  // namespace imaging
