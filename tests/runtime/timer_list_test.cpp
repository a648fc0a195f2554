#include "runtime/timer_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/application.h"

namespace runtime_test {
namespace {

using runtime::TTimerList;

TEST(TimerListTest, HandlesAdvanceBy16From128) {
  TTimerList list;
  EXPECT_EQ(list.NextHandle(), 144u);
  EXPECT_EQ(list.NextHandle(), 160u);
  EXPECT_EQ(list.NextHandle(), 176u);
}

TEST(TimerListTest, DestroyKillsEveryEntryOfTheHandleLastFirst) {
  TTimerList list;
  list.Add(1, 144, [] {});
  list.Add(2, 160, [] {});
  list.Add(3, 144, [] {});
  std::vector<TTimerList::TSystemTimerId> killed;
  // The result is what the last kill (the first entry's) returned.
  EXPECT_FALSE(list.Destroy(144, [&](TTimerList::TSystemTimerId id) {
    killed.push_back(id);
    return id == 3;
  }));
  EXPECT_EQ(killed, (std::vector<TTimerList::TSystemTimerId>{3, 1}));
  EXPECT_EQ(list.Handles(), (std::vector<runtime::TTimerHandle>{160}));
  EXPECT_FALSE(list.Destroy(999, [](TTimerList::TSystemTimerId) { return true; }))
      << "no such timer";
}

TEST(TimerListTest, CallbackLookupTakesTheLastEntryOfAnId) {
  TTimerList list;
  int which = 0;
  list.Add(7, 144, [&] { which = 1; });
  list.Add(7, 160, [&] { which = 2; });
  list.Fire(7);
  EXPECT_EQ(which, 2);
  list.Fire(8);  // unknown id: nothing
  EXPECT_EQ(which, 2);
}

TEST(TimerListTest, CallbackMayDestroyItsOwnTimer) {
  TTimerList list;
  int ticks = 0;
  list.Add(1, 144, [&] {
    ++ticks;
    list.Destroy(144, [](TTimerList::TSystemTimerId) { return true; });
  });
  list.Fire(1);
  list.Fire(1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(list.Count(), 0u);
}

// The platform runs ticks under the callback error policy; the list itself hands errors on.
TEST(TimerListTest, ErrorOfATickContinuesToTheCaller) {
  TTimerList list;
  list.Add(1, 144, [] { throw runtime::EInvalidOperation("tick failed"); });
  EXPECT_THROW(list.Fire(1), runtime::EInvalidOperation);
}

}  // namespace
}  // namespace runtime_test
