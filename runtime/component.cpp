#include "runtime/component.h"

#include <algorithm>

namespace runtime {

TComponent::~TComponent() {
  BeginDestruction();
  DestroyComponents();
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // Take the component out first, so that its destructor sees a consistent owner.
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
    last.reset();
  }
}

void TComponent::SetLoading(bool loading) {
  if (loading) {
    state_ |= static_cast<unsigned>(TState::Loading);
  } else {
    state_ &= ~static_cast<unsigned>(TState::Loading);
  }
}

}  // namespace runtime
