// Fuzz target of the public load path: the input is loaded into a bitmap by
// imaging::LoadFromStream with the registered codecs. CAMSNAP_FUZZ_CODEC names one extension (bmp,
// jpg, jpeg, png, gif, tif, tiff, ico, wmp) to register alone; unset, all nine are registered as
// the program does. A load may succeed or raise EBitmapLoadingFailed; anything else (another
// exception, a crash, a sanitizer report, a leak, an allocation beyond libFuzzer's limit) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/bitmap/bitmap.h"
#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/bitmap_files.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/imaging_errors.h"
#include "runtime/stream.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  using imaging::TBitmapCodecManager;
  imaging::RegisterBitmapCodecs();
  const char* only = std::getenv("CAMSNAP_FUZZ_CODEC");
  if (only == nullptr || *only == '\0')
    return 0;
  const std::string extension = std::string(".") + only;
  const std::vector<TBitmapCodecManager::TBitmapCodecClassDescriptor> all =
      TBitmapCodecManager::Descriptors();
  TBitmapCodecManager::UnInitialize();
  for (const auto& entry : all) {
    if (entry.Extension == extension) {
      TBitmapCodecManager::RegisterBitmapCodecClass(entry.Extension, entry.Description,
                                                    entry.CanSave, *entry.BitmapCodecClass);
    }
  }
  if (TBitmapCodecManager::Descriptors().empty()) {
    std::fprintf(stderr, "CAMSNAP_FUZZ_CODEC=%s names no registered extension\n", only);
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runtime::TMemoryStream stream;
  if (size > 0)
    stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  imaging::TBitmap bitmap;
  try {
    imaging::LoadFromStream(bitmap, stream);
  } catch (const imaging::EBitmapLoadingFailed&) {
    return 0;  // the one failure a load may report
  }
  return 0;
}
