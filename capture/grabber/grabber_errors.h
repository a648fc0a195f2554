#pragma once

#include "imaging/imaging_errors.h"
#include "runtime/exception.h"

namespace capture {

using imaging::EGraphicsException;
using runtime::Exception;

// Errors of copying a grabbed frame into a bitmap (TFrameGrabber::SampleBufferToBitmap).
RUNTIME_EXCEPTION_CLASS(EBitmapIncorrectSize, Exception);
RUNTIME_EXCEPTION_CLASS(EAcquireBitmapAccess, Exception);
RUNTIME_EXCEPTION_CLASS(ERetrieveSurfaceContents, EGraphicsException);

// Their message texts, used exactly.
inline constexpr char kSBitmapIncorrectSize[] = "Incorrect size of bitmap parameter(s).";
inline constexpr char kSRetrieveSurfaceDesc[] = "Could not retrieve surface description.";
inline constexpr char kSRetrieveSurfaceContents[] = "Could not retrieve surface contents.";
inline constexpr char kSAcquireBitmapAccess[] = "Failed acquiring access to bitmap.";

}  // namespace capture
