#include "imaging/codecs/bitmap_codec.h"

#include "imaging/imaging_errors.h"
#include "runtime/text.h"

namespace imaging {

void CheckLoadPixels(int64_t width, int64_t height) {
  if (width > 0 && height > 0 && width > kMaxLoadPixels / height) {
    throw EBitmapTooLarge(
        runtime::Format(kSBitmapTooLarge, static_cast<long long>(kMaxLoadPixels)));
  }
}

}  // namespace imaging
