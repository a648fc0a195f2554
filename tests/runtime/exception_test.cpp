#include "runtime/exception.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

RUNTIME_EXCEPTION_CLASS_NAMED(ELookalikeAbort, "EAbort", Exception);

TEST(ExceptionTest, ClassChainIsWalkedByName) {
  EFCreateError e("x");
  EXPECT_EQ(e.ClassName(), "EFCreateError");
  EXPECT_TRUE(e.InheritsFromName("EStreamError"));
  EXPECT_TRUE(e.InheritsFromName("Exception"));
  EXPECT_FALSE(e.InheritsFromName("EAbort"));
  // A class that only shares the name counts as that class.
  EXPECT_TRUE(ELookalikeAbort("y").InheritsFromName("EAbort"));
}

TEST(ExceptionTest, InnermostExceptionFollowsTheInnerLinks) {
  try {
    try {
      throw EConvertError("inner");
    } catch (...) {
      throw Exception("outer", std::current_exception());
    }
  } catch (const Exception& outer) {
    ASSERT_NE(outer.InnerException(), nullptr);
    EXPECT_EQ(outer.InnerException()->Message(), "inner");
    EXPECT_EQ(outer.BaseException()->Message(), "inner");
  }
  Exception lone("alone");
  EXPECT_EQ(lone.BaseException(), &lone);
}

}  // namespace
}  // namespace runtime
