#include "imaging/codecs/bitmap_codec_manager.h"

#include "runtime/file_name.h"
#include "runtime/text.h"

namespace imaging {

namespace {

// Extensions compare under ASCII case folding (see the header).
bool SameExtension(const std::string& a, const std::string& b) {
  return runtime::SameTextAscii(a, b);
}

}  // namespace

std::unique_ptr<std::vector<TBitmapCodecManager::TBitmapCodecClassDescriptor>>&
TBitmapCodecManager::List() {
  static std::unique_ptr<std::vector<TBitmapCodecClassDescriptor>> list;
  return list;
}

void TBitmapCodecManager::RegisterBitmapCodecClass(
    const std::string& extension, const std::string& description, bool can_save,
    const TCustomBitmapCodecClass& bitmap_codec_class) {
  auto& list = List();
  if (!list)
    list = std::make_unique<std::vector<TBitmapCodecClassDescriptor>>();
  list->push_back({extension, description, &bitmap_codec_class, can_save});
}

void TBitmapCodecManager::UnregisterBitmapCodecClass(const std::string& extension) {
  auto& list = List();
  if (!list)
    return;
  for (size_t i = list->size(); i-- > 0;) {
    if (SameExtension((*list)[i].Extension, extension)) {
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void TBitmapCodecManager::UnInitialize() {
  List().reset();
}

const TBitmapCodecManager::TBitmapCodecClassDescriptor*
TBitmapCodecManager::FindBitmapCodecDescriptor(const std::string& extension) {
  const auto& list = List();
  if (!list)
    return nullptr;
  const TBitmapCodecClassDescriptor* found = nullptr;
  for (const auto& descriptor : *list) {
    if (SameExtension(descriptor.Extension, extension))
      found = &descriptor;
  }
  return found;
}

std::vector<TBitmapCodecManager::TBitmapCodecClassDescriptor> TBitmapCodecManager::Descriptors() {
  const auto& list = List();
  return list ? *list : std::vector<TBitmapCodecClassDescriptor>{};
}

bool TBitmapCodecManager::CodecExists(const std::string& file_name) {
  return FindBitmapCodecDescriptor(runtime::ExtractFileExt(file_name)) != nullptr;
}

std::string TBitmapCodecManager::GetFileTypes() {
  std::string result;
  const auto& list = List();
  if (!list)
    return result;
  for (const auto& descriptor : *list) {
    if (!result.empty())
      result += ';';
    result += "*" + descriptor.Extension;
  }
  return result;
}

std::string TBitmapCodecManager::GetFilterString() {
  const auto& list = List();
  if (!list || list->empty())
    return {};
  std::string pairs;
  for (const auto& descriptor : *list) {
    if (!pairs.empty())
      pairs += '|';
    pairs += descriptor.Description + " (*" + descriptor.Extension + ")|*" + descriptor.Extension;
  }
  const std::string types = GetFileTypes();
  return "All Files (" + types + ")|" + types + "|" + pairs;
}

TImageSizeF TBitmapCodecManager::GetImageSize(const std::string& file_name) {
  const auto* descriptor = FindBitmapCodecDescriptor(runtime::ExtractFileExt(file_name));
  if (descriptor == nullptr)
    return {};
  return descriptor->BitmapCodecClass->GetImageSize(file_name);
}

bool TBitmapCodecManager::LoadFromFile(const std::string& file_name, TBitmapSurface& bitmap,
                                       int32_t max_size_limit) {
  const auto* descriptor = FindBitmapCodecDescriptor(runtime::ExtractFileExt(file_name));
  if (descriptor == nullptr)
    return false;
  return descriptor->BitmapCodecClass->Create()->LoadFromFile(file_name, bitmap, max_size_limit);
}

bool TBitmapCodecManager::LoadFromStream(runtime::TStream& stream, TBitmapSurface& bitmap,
                                         int32_t max_size_limit) {
  const auto& list = List();
  if (!list)
    return false;
  // Copy the entries: a codec call must not see the list change under it.
  const std::vector<TBitmapCodecClassDescriptor> entries = *list;
  for (const auto& descriptor : entries) {
    if (descriptor.BitmapCodecClass->IsValid(stream)) {
      return descriptor.BitmapCodecClass->Create()->LoadFromStream(stream, bitmap, max_size_limit);
    }
  }
  return false;
}

bool TBitmapCodecManager::LoadThumbnailFromFile(const std::string& file_name, float fit_width,
                                                float fit_height, bool use_embedded,
                                                TBitmapSurface& bitmap) {
  const auto* descriptor = FindBitmapCodecDescriptor(runtime::ExtractFileExt(file_name));
  if (descriptor == nullptr)
    return false;
  return descriptor->BitmapCodecClass->Create()->LoadThumbnailFromFile(
      file_name, fit_width, fit_height, use_embedded, bitmap);
}

bool TBitmapCodecManager::SaveToFile(const std::string& file_name, const TBitmapSurface& bitmap,
                                     const TBitmapCodecSaveParams* save_params) {
  const auto& list = List();
  if (!list)
    return false;
  const std::string extension = runtime::ExtractFileExt(file_name);
  if (extension.empty())
    return false;
  const std::vector<TBitmapCodecClassDescriptor> entries = *list;
  bool result = false;
  for (const auto& descriptor : entries) {
    if (descriptor.CanSave && SameExtension(extension, descriptor.Extension)) {
      result = descriptor.BitmapCodecClass->Create()->SaveToFile(file_name, bitmap, save_params);
    }
  }
  return result;
}

bool TBitmapCodecManager::SaveToStream(runtime::TStream& stream, const TBitmapSurface& bitmap,
                                       const std::string& extension,
                                       const TBitmapCodecSaveParams* save_params) {
  const auto& list = List();
  if (!list)
    return false;
  const std::vector<TBitmapCodecClassDescriptor> entries = *list;
  bool result = false;
  for (const auto& descriptor : entries) {
    if (descriptor.CanSave && (SameExtension(extension, descriptor.Extension) ||
                               SameExtension("." + extension, descriptor.Extension))) {
      result = descriptor.BitmapCodecClass->Create()->SaveToStream(
          stream, bitmap, descriptor.Extension, save_params);
    }
  }
  return result;
}

}  // namespace imaging
