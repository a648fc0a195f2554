#pragma once

#include <unknwn.h>

#include <utility>

namespace capture::windows {

// An owned COM interface reference: released when the pointer is emptied, reassigned or
// destroyed. Not thread-safe itself; the object behind it follows its own threading rules.
template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  // Takes a new reference of its own on `raw`.
  explicit TComPtr(T* raw) : raw_(raw) {
    if (raw_)
      raw_->AddRef();
  }
  TComPtr(const TComPtr& other) : TComPtr(other.raw_) {}
  TComPtr(TComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  TComPtr& operator=(const TComPtr& other) {
    TComPtr copy(other);
    Swap(copy);
    return *this;
  }
  TComPtr& operator=(TComPtr&& other) noexcept {
    TComPtr moved(std::move(other));
    Swap(moved);
    return *this;
  }
  ~TComPtr() { Reset(); }

  // Takes over a reference the caller already owns.
  static TComPtr Attach(T* raw) {
    TComPtr p;
    p.raw_ = raw;
    return p;
  }
  // Gives the reference to the caller.
  T* Detach() { return std::exchange(raw_, nullptr); }

  void Reset() {
    if (T* old = std::exchange(raw_, nullptr))
      old->Release();
  }
  T* Get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

  // For out-parameters: releases what is held and returns the place for a new reference.
  T** Put() {
    Reset();
    return &raw_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // QueryInterface for another interface; empty when the object does not offer it.
  template <typename U>
  TComPtr<U> As() const {
    return As<U>(__uuidof(U));
  }
  // For interfaces whose header declares no uuid for __uuidof.
  template <typename U>
  TComPtr<U> As(REFIID iid) const {
    TComPtr<U> other;
    if (raw_)
      raw_->QueryInterface(iid, other.PutVoid());
    return other;
  }

  // A new reference for an out-parameter of a COM method (may be null).
  T* Copy() const {
    if (raw_)
      raw_->AddRef();
    return raw_;
  }

  void Swap(TComPtr& other) noexcept { std::swap(raw_, other.raw_); }

  bool operator==(const TComPtr& other) const { return raw_ == other.raw_; }

 private:
  T* raw_ = nullptr;
};

}  // namespace capture::windows
