#include "runtime/callback_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/application.h"
#include "runtime/support/runtime_fixture.h"

namespace runtime_test {
namespace {

using runtime::GuardCallback;
using runtime::TCallbackSender;
using TKind = TTestPlatform::TBox::TKind;

class CallbackGuardTest : public TRuntimeFixture {
 protected:
  // Records what OnException receives instead of a box.
  void RecordExceptions() {
    App().SetOnException([this](runtime::TObject* sender, const runtime::Exception& e) {
      reported_.push_back({sender, &e == sender, e.Message()});
    });
  }

  struct TReport {
    runtime::TObject* sender;
    bool sender_is_exception;
    std::string message;
  };
  std::vector<TReport> reported_;
};

// Where the error is reported, and with which Sender, by what escaped which kind of callback.
struct TGuardCase {
  const char* name;
  TCallbackSender sender;
  std::function<void()> raise;
  bool reported_inside;  // at once, inside the callback's dispatch
  bool sender_is_exception;
};

class CallbackGuardCaseTest : public CallbackGuardTest,
                              public ::testing::WithParamInterface<TGuardCase> {};

TEST_P(CallbackGuardCaseTest, ReportsWhereAndWithWhichSender) {
  const TGuardCase& c = GetParam();
  RecordExceptions();
  std::size_t reports_inside = 0;
  std::size_t boxes_inside = 0;
  Platform().PostMessage([&] {
    GuardCallback(c.sender, c.raise);
    reports_inside = reported_.size();
    boxes_inside = Platform().Boxes().size();
  });
  EXPECT_NO_THROW(App().HandleMessage());
  EXPECT_EQ(runtime::PendingCallbackErrors(), 0u);
  if (c.reported_inside) {
    EXPECT_EQ(reports_inside, 1u);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_EQ(reported_[0].sender_is_exception, c.sender_is_exception);
    if (!c.sender_is_exception) {
      EXPECT_EQ(reported_[0].sender, nullptr);
    }
  } else {
    // Not an Exception: the plain box, once the dispatch had returned.
    EXPECT_EQ(boxes_inside, 0u);
    ASSERT_EQ(Platform().Boxes().size(), 1u);
    EXPECT_EQ(Platform().Boxes()[0].kind, TKind::ApplicationError);
    EXPECT_TRUE(reported_.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackGuardCaseTest,
    ::testing::Values(TGuardCase{"WindowEventException", TCallbackSender::Exception,
                                 [] { throw runtime::EInvalidOperation("handler"); }, true, true},
                      TGuardCase{"TimerException", TCallbackSender::None,
                                 [] { throw runtime::EInvalidOperation("tick"); }, true, false},
                      TGuardCase{"WindowEventNonException", TCallbackSender::Exception,
                                 [] { throw std::runtime_error("std"); }, false, false},
                      TGuardCase{"TimerNonException", TCallbackSender::None, [] { throw 7; }, false,
                                 false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CallbackGuardTest, EveryErrorOfOneDispatchIsReportedInOrder) {
  Platform().PostMessage([] {
    GuardCallback(TCallbackSender::None, [] { throw 1; });
    GuardCallback(TCallbackSender::Exception, [] { throw std::runtime_error("second"); });
    // An Exception behind kept errors waits for them.
    GuardCallback(TCallbackSender::Exception, [] { throw runtime::EInvalidOperation("third"); });
  });
  App().HandleMessage();
  const auto& boxes = Platform().Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].kind, TKind::ApplicationError);
  EXPECT_NE(boxes[0].text.find("Exception int "), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[1].kind, TKind::ApplicationError);
  EXPECT_NE(boxes[1].text.find("second."), std::string::npos) << boxes[1].text;
  EXPECT_EQ(boxes[2].kind, TKind::Error);
  EXPECT_EQ(boxes[2].text, "third.");
}

TEST_F(CallbackGuardTest, ErrorKeptInsideABoxIsReportedBeforeTheBoxCloses) {
  Platform().AllowBlockingWait(true);
  Platform().SetBoxesStayOpen(true);
  std::size_t boxes_seen = 0;
  bool outer_still_open = false;
  bool opened = false;
  Platform().SetBoxAction([&](const TTestPlatform::TBox& box) {
    if (opened || box.kind != TKind::Error)
      return;
    opened = true;
    // Runs in the error box's own loop: a tick that fails, then a look at the boxes.
    Platform().PostMessage([&] {
      GuardCallback(TCallbackSender::None, [] { throw 7; });
      Platform().PostMessage([&] {
        boxes_seen = Platform().Boxes().size();
        outer_still_open = Platform().BoxOpen();
        Platform().CloseBox();
      });
    });
  });
  try {
    throw runtime::EInvalidOperation("first");
  } catch (...) {
    App().HandleException(nullptr);
  }
  EXPECT_EQ(boxes_seen, 2u) << "the kept error waited for the box to close";
  EXPECT_TRUE(outer_still_open);
  ASSERT_EQ(Platform().Boxes().size(), 2u);
  EXPECT_EQ(Platform().Boxes()[1].kind, TKind::ApplicationError);
}

TEST_F(CallbackGuardTest, WithoutApplicationTheErrorLeavesThePass) {
  runtime::TApplication* saved = runtime::Application;
  runtime::Application = nullptr;
  Platform().PostMessage(
      [] { GuardCallback(TCallbackSender::None, [] { throw runtime::EConvertError("tick"); }); });
  EXPECT_THROW(Platform().HandleMessage(), runtime::EConvertError);
  runtime::Application = saved;
  EXPECT_EQ(runtime::PendingCallbackErrors(), 0u);
}

// A report that fails (OnException raising) is not reported again inside a callback, where
// it would fail again for ever; it leaves the next pass instead.
TEST_F(CallbackGuardTest, FailingReportLeavesThePass) {
  int reports = 0;
  App().SetOnException([&](runtime::TObject*, const runtime::Exception&) {
    ++reports;
    throw std::runtime_error("report failed");
  });
  Platform().PostMessage([] {
    GuardCallback(TCallbackSender::Exception, [] { throw runtime::EInvalidOperation("x"); });
  });
  EXPECT_THROW(Platform().HandleMessage(), std::runtime_error);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(runtime::PendingCallbackErrors(), 0u);
}

}  // namespace
}  // namespace runtime_test
