#pragma once

#include <functional>
#include <typeindex>
#include <vector>

#include "runtime/object.h"

namespace runtime {

// Base of the messages sent through TMessageManager; subscribers are found by the message's
// exact class.
class TMessageBase : public TObject {
 public:
  std::string_view ClassName() const override { return "TMessageBase"; }
};

// Sent by the application at every idle step (subscribers may finish lazy work there).
class TIdleMessage : public TMessageBase {
 public:
  std::string_view ClassName() const override { return "TIdleMessage"; }
};

// Process-wide, synchronous publish/subscribe by message class. Main thread only.
class TMessageManager {
 public:
  using TListener = std::function<void(TObject* sender, const TMessageBase& message)>;

  static TMessageManager& DefaultManager();

  // Returns an id for Unsubscribe (never 0).
  int SubscribeToMessage(std::type_index message_class, TListener listener);
  template <class M>
  int SubscribeToMessage(std::function<void(TObject*, const M&)> listener) {
    return SubscribeToMessage(
        typeid(M), [listener = std::move(listener)](TObject* sender, const TMessageBase& message) {
          listener(sender, static_cast<const M&>(message));
        });
  }
  void Unsubscribe(int id);
  // Calls every listener of the message's class, in subscription order. The message stays
  // the caller's. A listener may unsubscribe (itself or others) while it runs.
  void Send(TObject* sender, const TMessageBase& message);
  int ListenerCount() const;

 private:
  struct TEntry {
    int id;
    std::type_index message_class;
    TListener listener;
  };
  std::vector<TEntry> entries_;
  int last_id_ = 0;
};

}  // namespace runtime
