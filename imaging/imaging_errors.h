#pragma once

#include "runtime/exception.h"

namespace imaging {

// The macro inherits the base's constructors by its unqualified name.
using runtime::Exception;

// Errors of the imaging layer. Each carries its message text; the classes are reported by name.

// Drawing and copying between bitmaps ("Bitmap size must be equal in copy operation").
RUNTIME_EXCEPTION_CLASS(ECanvasException, Exception);
// No canvas class could be chosen ("No TCanvas implementation found").
RUNTIME_EXCEPTION_CLASS(ECanvasManagerException, Exception);
// A bitmap size above the canvas class's MaxBitmapSize ("Bitmap size too big.").
RUNTIME_EXCEPTION_CLASS(EBitmapSizeTooBig, Exception);

// Saving and loading through the codec registry.
RUNTIME_EXCEPTION_CLASS(EBitmapSavingFailed, Exception);   // "Saving bitmap failed."
RUNTIME_EXCEPTION_CLASS(EBitmapLoadingFailed, Exception);  // "Loading bitmap failed."
// A picture above the load cap (kMaxLoadPixels), refused before anything is decoded.
RUNTIME_EXCEPTION_CLASS(EBitmapTooLarge, EBitmapLoadingFailed);
RUNTIME_EXCEPTION_CLASS(EThumbnailLoadingFailed, Exception);
// Graphics back ends; the WIC imaging factory that cannot be made.
RUNTIME_EXCEPTION_CLASS(EGraphicsException, Exception);
RUNTIME_EXCEPTION_CLASS(ECannotCreateWICImagingFactory, EGraphicsException);
RUNTIME_EXCEPTION_CLASS(EMultiResBitmap, Exception);

// The system's message texts of these errors.
inline constexpr char kSBitmapSavingFailed[] = "Saving bitmap failed.";
inline constexpr char kSBitmapLoadingFailed[] = "Loading bitmap failed.";
inline constexpr char kSBitmapLoadingFailedNamed[] = "Loading bitmap failed (%s).";
inline constexpr char kSBitmapTooLarge[] =
    "Loading bitmap failed: the picture has more than %lld pixels.";
inline constexpr char kSBitmapTooLargeNamed[] =
    "Loading bitmap failed (%s): the picture has more than %lld pixels.";
inline constexpr char kSCannotCreateWICImagingFactory[] =
    "Cannot create WIC Imaging Factory object for '%s'.";

}  // namespace imaging
