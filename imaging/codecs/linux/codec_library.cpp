#include "imaging/codecs/linux/codec_library.h"

#include <dlfcn.h>

#include <utility>

namespace imaging {

namespace {

// The loader's text of its last failure, read right after the failing call.
std::string LastLoaderError() {
  const char* text = dlerror();  // NOLINT(concurrency-mt-unsafe): one thread at a time loads
  return text != nullptr ? text : "unknown reason";
}

}  // namespace

TCodecLibrary::TCodecLibrary(std::string what, const char* file_name)
    : what_(std::move(what)), file_name_(file_name) {
  // A bare file name: searched as the linker searches a linked library (never a relative or
  // current-directory path). Local, so its symbols serve no later library.
  handle_ = dlopen(file_name_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr)
    throw ECodecLibraryNotLoaded("The " + what_ + " image library (" + file_name_ +
                                 ") cannot be loaded: " + LastLoaderError());
}

TCodecLibrary::~TCodecLibrary() {
  dlclose(handle_);
}

void* TCodecLibrary::Address(const char* name) const {
  dlerror();  // NOLINT(concurrency-mt-unsafe): clears an earlier failure's text
  void* address = dlsym(handle_, name);
  if (address == nullptr)
    throw ECodecLibraryNotLoaded("The " + what_ + " image library (" + file_name_ + ") has no " +
                                 name + ": " + LastLoaderError());
  return address;
}

}  // namespace imaging
