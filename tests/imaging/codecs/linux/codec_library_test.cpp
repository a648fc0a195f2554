// An image library loaded on first use: a library and its functions found by name, and a clear
// error naming the library, its file and the missing part when either is not there.
#include "imaging/codecs/linux/codec_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace imaging {
namespace {

TEST(CodecLibrary, FindsAFunctionOfALoadedLibrary) {
  const TCodecLibrary library("C", "libc.so.6");
  const auto length = library.Function<decltype(&std::strlen)>("strlen");
  EXPECT_EQ(length("camera"), 6u);
}

struct TMissingCase {
  const char* file_name;
  const char* function;  // null: only the library is loaded
  const char* message;   // what the error starts with
};

class CodecLibraryMissing : public testing::TestWithParam<TMissingCase> {};

TEST_P(CodecLibraryMissing, RaisesAnErrorThatNamesWhatIsMissing) {
  const TMissingCase& c = GetParam();
  try {
    const TCodecLibrary library("Test", c.file_name);
    if (c.function != nullptr)
      library.Function<void (*)()>(c.function);
    FAIL() << "no error";
  } catch (const ECodecLibraryNotLoaded& e) {
    EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    // The system's reason follows.
    EXPECT_GT(e.Message().size(), std::strlen(c.message)) << e.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodecLibraryMissing,
    testing::Values(
        TMissingCase{"libcamsnap-no-such-library.so.0", nullptr,
                     "The Test image library (libcamsnap-no-such-library.so.0) cannot be loaded: "},
        TMissingCase{"libc.so.6", "camsnap_no_such_function",
                     "The Test image library (libc.so.6) has no camsnap_no_such_function: "}));

}  // namespace
}  // namespace imaging
