#pragma once

#if defined(_WIN32)
#include <objbase.h>
#endif

namespace imaging::testing_support {

// COM for the imaging codecs on the test's thread, for the scope's lifetime (the program gets
// it from its start-up hook). Nothing to do on Linux.
class TComScope {
 public:
#if defined(_WIN32)
  TComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~TComScope() {
    if (ok_)
      CoUninitialize();
  }
#else
  TComScope() = default;
#endif
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;

 private:
#if defined(_WIN32)
  bool ok_;
#endif
};

}  // namespace imaging::testing_support
