#include "runtime/message_manager.h"

#include <algorithm>

namespace runtime {

TMessageManager& TMessageManager::DefaultManager() {
  static TMessageManager manager;
  return manager;
}

int TMessageManager::SubscribeToMessage(std::type_index message_class, TListener listener) {
  entries_.push_back(TEntry{++last_id_, message_class, std::move(listener)});
  return last_id_;
}

void TMessageManager::Unsubscribe(int id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [id](const TEntry& e) { return e.id == id; }),
                 entries_.end());
}

void TMessageManager::Send(TObject* sender, const TMessageBase& message) {
  const std::type_index message_class(typeid(message));
  // Listeners may subscribe or unsubscribe while they run: walk by id, never by iterator.
  std::vector<int> ids;
  for (const TEntry& e : entries_) {
    if (e.message_class == message_class)
      ids.push_back(e.id);
  }
  for (int id : ids) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const TEntry& e) { return e.id == id; });
    if (it == entries_.end())
      continue;                         // unsubscribed meanwhile
    TListener listener = it->listener;  // a copy: the entry may go while it runs
    listener(sender, message);
  }
}

int TMessageManager::ListenerCount() const {
  return static_cast<int>(entries_.size());
}

}  // namespace runtime
