#pragma once

#include <string>

#include "imaging/imaging_errors.h"

namespace imaging {

// An image library that could not be loaded, or lacks a function the codec calls: "The TIFF
// image library (libtiff.so.6) cannot be loaded: <the system's reason>".
RUNTIME_EXCEPTION_CLASS(ECodecLibraryNotLoaded, Exception);

// One image library loaded on first use instead of at the program's start, so that the start
// maps neither it nor what it depends on (measured: 0.8 ms of the program's start for the TIFF,
// GIF and JPEG XR libraries with theirs). A codec keeps one for the process in a function-local
// static, made by its first call (the main thread, or one thread at a time as every codec
// call); read-only after that. Found by its file name through the system's linker, as it would
// be when linked; its functions are bound at once, so a missing one fails here, not mid-call.
class TCodecLibrary {
 public:
  // `what` names the library in errors ("TIFF"); `file_name` is its versioned file name
  // (libtiff.so.6). Raises ECodecLibraryNotLoaded when it cannot be loaded.
  TCodecLibrary(std::string what, const char* file_name);
  ~TCodecLibrary();
  TCodecLibrary(const TCodecLibrary&) = delete;
  TCodecLibrary& operator=(const TCodecLibrary&) = delete;

  // The function `name`, of the type `F` of its declaration in the library's header (e.g.
  // Function<decltype(&TIFFClose)>("TIFFClose")); raises ECodecLibraryNotLoaded when missing.
  template <class F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Address(name));
  }
  // The library's object `name` (a constant it exports) as a `T`.
  template <class T>
  const T& Object(const char* name) const {
    return *static_cast<const T*>(Address(name));
  }

 private:
  void* Address(const char* name) const;

  std::string what_;
  std::string file_name_;
  void* handle_;  // owned: dlclose'd by the destructor
};

}  // namespace imaging
