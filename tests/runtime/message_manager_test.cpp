#include "runtime/message_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace runtime_test {
namespace {

using runtime::TMessageBase;
using runtime::TMessageManager;

class TOtherMessage : public TMessageBase {};

TEST(MessageManagerTest, DeliversByExactClassInSubscriptionOrder) {
  TMessageManager manager;
  std::vector<int> calls;
  runtime::TObject sender;
  const int a = manager.SubscribeToMessage(
      typeid(runtime::TIdleMessage),
      [&](runtime::TObject* s, const TMessageBase&) { calls.push_back(s == &sender ? 1 : -1); });
  manager.SubscribeToMessage(typeid(TOtherMessage),
                             [&](runtime::TObject*, const TMessageBase&) { calls.push_back(9); });
  manager.SubscribeToMessage(typeid(runtime::TIdleMessage),
                             [&](runtime::TObject*, const TMessageBase&) { calls.push_back(2); });
  manager.Send(&sender, runtime::TIdleMessage());
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  manager.Unsubscribe(a);
  calls.clear();
  manager.Send(&sender, runtime::TIdleMessage());
  EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST(MessageManagerTest, ListenerMayUnsubscribeItselfAndOthersWhileSending) {
  TMessageManager manager;
  std::vector<int> calls;
  int second = 0;
  int first = 0;
  first = manager.SubscribeToMessage(typeid(runtime::TIdleMessage),
                                     [&](runtime::TObject*, const TMessageBase&) {
                                       calls.push_back(1);
                                       manager.Unsubscribe(first);
                                       manager.Unsubscribe(second);
                                     });
  second = manager.SubscribeToMessage(
      typeid(runtime::TIdleMessage),
      [&](runtime::TObject*, const TMessageBase&) { calls.push_back(2); });
  manager.Send(nullptr, runtime::TIdleMessage());
  manager.Send(nullptr, runtime::TIdleMessage());
  EXPECT_EQ(calls, (std::vector<int>{1}));
  EXPECT_EQ(manager.ListenerCount(), 0);
}

}  // namespace
}  // namespace runtime_test
