#include "runtime/error_reporting.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runtime/application.h"
#include "runtime/module_file.h"
#include "runtime/support/runtime_fixture.h"
#include "runtime/support/test_form.h"

namespace runtime {
// A class outside the EAbort family that merely carries the name: it is silent too.
RUNTIME_EXCEPTION_CLASS_NAMED(ENamedAbort, "EAbort", Exception);
}  // namespace runtime

namespace runtime_test {
namespace {

using runtime::AddPeriod;

struct PeriodCase {
  const char* message;
  const char* shown;
};

class PeriodRuleTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodRuleTest, AppendsAPeriodByTheLastCharactersCode) {
  EXPECT_EQ(AddPeriod(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PeriodRuleTest,
    ::testing::Values(
        PeriodCase{"Cannot save", "Cannot save."}, PeriodCase{"Error 42", "Error 42."},
        PeriodCase{"Reason:", "Reason:."}, PeriodCase{"Why?", "Why?."},
        PeriodCase{"Saving bitmap failed.", "Saving bitmap failed."},
        PeriodCase{"trailing ", "trailing "}, PeriodCase{"Stop!", "Stop!"},
        PeriodCase{"quoted \"x\"", "quoted \"x\""}, PeriodCase{"(closed)", "(closed)"},
        PeriodCase{"a,", "a,"}, PeriodCase{"a-", "a-"}, PeriodCase{"", ""},
        // Multi-byte last characters: codes far above 0x2E.
        PeriodCase{"Fehler \xC3\xBC", "Fehler \xC3\xBC."},
        PeriodCase{"\xE2\x80\x9Cquoted\xE2\x80\x9D", "\xE2\x80\x9Cquoted\xE2\x80\x9D."}));

class ErrorBoxTest : public TRuntimeFixture {
 protected:
  // Raises `e` and reports it as a handler's error would be.
  template <class E>
  void Report(const E& e, runtime::TObject* sender = nullptr) {
    try {
      throw e;
    } catch (...) {
      App().HandleException(sender);
    }
  }
};

TEST_F(ErrorBoxTest, ShowsTheMessageWithThePeriodRuleInTheErrorBox) {
  TTestForm form("active");
  runtime::Screen().SetActiveForm(&form);
  Report(runtime::EInvalidOperation("Saving bitmap failed."));
  Report(runtime::EInvalidOperation("No camera"));
  runtime::Screen().SetActiveForm(nullptr);
  ASSERT_EQ(Platform().Boxes().size(), 2u);
  EXPECT_EQ(Platform().Boxes()[0].kind, TTestPlatform::TBox::TKind::Error);
  EXPECT_EQ(Platform().Boxes()[0].text, "Saving bitmap failed.");
  EXPECT_EQ(Platform().Boxes()[0].owner, &form);
  EXPECT_EQ(Platform().Boxes()[1].text, "No camera.");
}

TEST_F(ErrorBoxTest, InnerMessageWinsWhenNotEmpty) {
  auto with_inner = [](const char* inner_message) {
    try {
      throw runtime::EOSError(inner_message);
    } catch (...) {
      return runtime::EInvalidOperation("outer", std::current_exception());
    }
  };
  Report(with_inner("inner reason"));
  Report(with_inner(""));
  ASSERT_EQ(Platform().Boxes().size(), 2u);
  EXPECT_EQ(Platform().Boxes()[0].text, "inner reason.");
  EXPECT_EQ(Platform().Boxes()[1].text, "outer.");
}

TEST_F(ErrorBoxTest, AbortAndClassesNamedAbortShowNothing) {
  Report(runtime::EAbort("silent"));
  Report(runtime::ENamedAbort("silent too"));
  EXPECT_TRUE(Platform().Boxes().empty());
}

TEST_F(ErrorBoxTest, OnExceptionReplacesTheBox) {
  runtime::TObject* sender = nullptr;
  std::string message;
  App().SetOnException([&](runtime::TObject* s, const runtime::Exception& e) {
    sender = s;
    message = e.Message();
  });
  Report(runtime::EConvertError("bad number"), &Platform());
  EXPECT_TRUE(Platform().Boxes().empty());
  EXPECT_EQ(sender, &Platform());
  EXPECT_EQ(message, "bad number");
}

TEST_F(ErrorBoxTest, NoExceptionBeingHandledShowsHandledNullException) {
  App().HandleException(nullptr);
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "Handled null exception.");
}

TEST_F(ErrorBoxTest, ShowExceptionHookPointsToTheApplication) {
  ASSERT_TRUE(runtime::ApplicationShowException);
  runtime::ApplicationShowException(runtime::EInvalidOperation("via hook"));
  ASSERT_EQ(Platform().Boxes().size(), 1u);
  EXPECT_EQ(Platform().Boxes()[0].text, "via hook.");
}

TEST_F(ErrorBoxTest, NonExceptionsGoToTheApplicationErrorBox) {
  Report(std::runtime_error("std failure"));
  Report(42);
  ASSERT_EQ(Platform().Boxes().size(), 2u);
  const std::string module = runtime::ModuleFileName();
  EXPECT_EQ(module.find('/'), std::string::npos);
  EXPECT_EQ(Platform().Boxes()[0].kind, TTestPlatform::TBox::TKind::ApplicationError);
  const std::string zero(2 * sizeof(void*), '0');
  EXPECT_EQ(Platform().Boxes()[0].text, "Exception std::runtime_error in module " + module +
                                            " at " + zero + ".\r\nstd failure.\r\n");
  EXPECT_EQ(Platform().Boxes()[1].text,
            "Exception int in module " + module + " at " + zero + ".\r\n\r\n");
}

TEST(ApplicationErrorTextTest, PeriodOnlyWhenMissingAndCutAt1024Characters) {
  EXPECT_EQ(runtime::ApplicationErrorText("EFoo", "prog", 0x10, "Gone."),
            "Exception EFoo in module prog at " + std::string(2 * sizeof(void*) - 2, '0') +
                "10.\r\nGone.\r\n");
  EXPECT_NE(runtime::ApplicationErrorText("EFoo", "prog", 0, "Bad)").find("Bad).\r\n"),
            std::string::npos);
  // 2000 two-byte characters: cut after 1024 characters, never inside one.
  std::string long_message;
  for (int i = 0; i < 2000; ++i)
    long_message += "\xC3\xA9";
  const std::string text = runtime::ApplicationErrorText("EFoo", "prog", 0, long_message);
  std::size_t characters = 0;
  for (unsigned char c : text)
    characters += (c & 0xC0) != 0x80 ? 1 : 0;
  EXPECT_EQ(characters, 1024u);
  EXPECT_NE(static_cast<unsigned char>(text.back()), 0xC3) << "cut inside a character";
}

}  // namespace
}  // namespace runtime_test
