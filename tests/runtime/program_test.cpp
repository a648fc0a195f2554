#include "runtime/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/application.h"
#include "runtime/error_reporting.h"
#include "runtime/module_file.h"
#include "runtime/support/test_form.h"
#include "runtime/support/test_platform.h"
#include "runtime/thread.h"

namespace runtime_test {
namespace {

// A test platform that records its destruction and the boxes it showed.
class TLoggingPlatform : public TTestPlatform {
 public:
  TLoggingPlatform(std::vector<std::string>& log, std::vector<std::string>& boxes)
      : log_(log), boxes_(boxes) {
    SetBoxAction([this](const TBox& box) { boxes_.push_back(box.text); });
  }
  ~TLoggingPlatform() override {
    log_.push_back(runtime::Application != nullptr ? "platform destroyed (app alive)"
                                                   : "platform destroyed");
  }

 private:
  std::vector<std::string>& log_;    // not owning
  std::vector<std::string>& boxes_;  // not owning
};

struct ProgramCase {
  const char* name;
  bool fail_while_building;
  int exit_code;
};

class ProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramTest, ShutdownRunsInReverseOrderAfterExitProcedures) {
  std::vector<std::string> log;
  std::vector<std::string> boxes;
  const bool fail = GetParam().fail_while_building;
  std::vector<runtime::TModuleStep> modules = {
      {"codecs", [&] { log.push_back("codecs up"); }, [&] { log.push_back("codecs down"); }},
      {"capture", [&] { log.push_back("capture up"); }, [&] { log.push_back("capture down"); }},
  };
  const int code = runtime::RunProgram(
      [&] {
        EXPECT_NE(runtime::MainThreadID(), 0u) << "the call queue is set up first";
        log.push_back("platform created");
        return std::make_unique<TLoggingPlatform>(log, boxes);
      },
      [&] {
        runtime::Application->Initialize();
        TTestForm* one = nullptr;
        runtime::Application->CreateForm(
            runtime::TFormFactory([&] { return std::make_unique<TTestForm>("one", &log); }), one);
        runtime::Application->CreateForm(
            runtime::TFormFactory([&]() -> std::unique_ptr<runtime::TCustomForm> {
              if (fail)
                throw runtime::EFCreateError("Cannot create window");
              return std::make_unique<TTestForm>("two", &log);
            }),
            one);
        auto& platform = static_cast<TTestPlatform&>(*runtime::Application->AppService());
        platform.PostMessage([] { runtime::Application->Terminate(); });
        runtime::Application->Run();
        log.push_back("run returned");
      },
      modules);
  EXPECT_EQ(code, GetParam().exit_code);
  EXPECT_EQ(runtime::Application, nullptr);
  EXPECT_FALSE(runtime::ApplicationHandleException);
  EXPECT_FALSE(runtime::ThreadModuleActive()) << "the call queue is torn down last";
  std::vector<std::string> expected = {"platform created", "codecs up", "capture up"};
  if (fail) {
    expected.insert(expected.end(), {"destroy one"});
  } else {
    expected.insert(expected.end(), {"run returned", "destroy two", "destroy one"});
  }
  expected.insert(expected.end(),
                  {"capture down", "codecs down", "platform destroyed (app alive)"});
  EXPECT_EQ(log, expected);
  if (fail) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Exception EFCreateError in module " + runtime::ModuleFileName() + " at " +
                            std::string(2 * sizeof(void*), '0') + ".\r\nCannot create window.\r\n");
  } else {
    EXPECT_TRUE(boxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ProgramTest,
                         ::testing::Values(ProgramCase{"Normal", false, 0},
                                           ProgramCase{"ErrorBeforeTheLoop", true, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ProgramStartTest, FailingModuleStartShutsDownOnlyTheStartedOnes) {
  std::vector<std::string> log;
  std::vector<std::string> boxes;
  bool entered = false;
  const int code = runtime::RunProgram(
      [&] { return std::make_unique<TLoggingPlatform>(log, boxes); }, [&] { entered = true; },
      {{"first", [&] { log.push_back("first up"); }, [&] { log.push_back("first down"); }},
       {"second", [] { throw runtime::EInvalidOperation("no registry"); },
        [&] { log.push_back("second down"); }}});
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(entered);
  EXPECT_EQ(log,
            (std::vector<std::string>{"first up", "first down", "platform destroyed (app alive)"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("no registry."), std::string::npos);
}

// Without a platform there is no platform box: the plain box that needs none shows the
// failure, and the program ends with 1.
TEST(ProgramStartTest, FailureWhileCreatingThePlatformShowsThePlainBoxAndEndsWithOne) {
  std::vector<std::string> boxes;
  bool entered = false;
  const int code = runtime::RunProgram(
      []() -> std::unique_ptr<runtime::TPlatform> { throw runtime::EOSError("No display"); },
      [&] { entered = true; }, {}, [&](const std::string& text) { boxes.push_back(text); });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(entered);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Exception EOSError in module " + runtime::ModuleFileName() + " at " +
                          std::string(2 * sizeof(void*), '0') + ".\r\nNo display.\r\n");
  EXPECT_EQ(runtime::Application, nullptr);
  EXPECT_FALSE(runtime::ThreadModuleActive());
}

}  // namespace
}  // namespace runtime_test
