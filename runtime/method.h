#pragma once

#include <utility>

namespace runtime {

// A bound method: an object and one of its member functions, comparable by both (two methods
// are equal when code and object are equal). Does not own the object.
template <typename... Args>
class TMethod {
 public:
  TMethod() = default;

  // TMethod<>::Bind<&TFoo::Bar>(foo)
  template <auto Member, typename C>
  static TMethod Bind(C* object) {
    TMethod m;
    m.data_ = object;
    m.code_ = &Thunk<Member, C>;
    return m;
  }
  // A free function taking its context pointer first.
  static TMethod FromFunction(void (*function)(void*, Args...), void* context) {
    TMethod m;
    m.data_ = context;
    m.code_ = function;
    return m;
  }

  explicit operator bool() const { return code_ != nullptr; }
  void operator()(Args... args) const { code_(data_, std::forward<Args>(args)...); }
  bool operator==(const TMethod& other) const = default;
  void* Data() const { return data_; }

 private:
  template <auto Member, typename C>
  static void Thunk(void* object, Args... args) {
    (static_cast<C*>(object)->*Member)(std::forward<Args>(args)...);
  }

  void* data_ = nullptr;  // not owned
  void (*code_)(void*, Args...) = nullptr;
};

}  // namespace runtime
