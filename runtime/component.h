#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/object.h"

namespace runtime {

// An object that may own other components and destroys them, last inserted first.
// Main thread only.
class TComponent : public TObject {
 public:
  enum class TState : std::uint8_t { None = 0, Loading = 1, Destroying = 2 };

  TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  ~TComponent() override;

  std::string_view ClassName() const override { return "TComponent"; }

  // Takes ownership of `component`; returns it for convenience.
  template <typename T>
  T* InsertComponent(std::unique_ptr<T> component) {
    T* raw = component.get();
    raw->owner_ = this;
    components_.push_back(std::move(component));
    return raw;
  }
  // Destroys every owned component, the last inserted first.
  void DestroyComponents();

  TComponent* Owner() const { return owner_; }  // not owning
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_[static_cast<size_t>(index)].get(); }

  bool Loading() const { return (state_ & static_cast<unsigned>(TState::Loading)) != 0; }
  bool Destroying() const { return (state_ & static_cast<unsigned>(TState::Destroying)) != 0; }
  void SetLoading(bool loading);

 protected:
  // Marks the component as being destroyed; derived destructors call it first.
  void BeginDestruction() { state_ |= static_cast<unsigned>(TState::Destroying); }

 private:
  TComponent* owner_ = nullptr;  // not owning
  std::vector<std::unique_ptr<TComponent>> components_;
  unsigned state_ = 0;
};

}  // namespace runtime
