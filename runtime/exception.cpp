#include "runtime/exception.h"

namespace runtime {

Exception::Exception(std::string message) : message_(std::move(message)) {}

Exception::Exception(std::string message, std::exception_ptr inner)
    : message_(std::move(message)),
      inner_(std::move(inner)) {  // NOLINT(bugprone-throw-keyword-missing): stored, not raised
  if (inner_) {
    // The exception_ptr keeps the object alive; remember its address once.
    try {
      std::rethrow_exception(inner_);
    } catch (const Exception& e) {
      inner_exception_ = &e;
    } catch (...) {
    }
  }
}

const Exception* Exception::BaseException() const {
  const Exception* e = this;
  while (e->inner_exception_ != nullptr)
    e = e->inner_exception_;
  return e;
}

bool ClassChainHasName(const TExceptionClass& info, std::string_view class_name) {
  for (const TExceptionClass* c = &info; c != nullptr; c = c->parent) {
    if (class_name == c->name)
      return true;
  }
  return false;
}

bool Exception::InheritsFromName(std::string_view class_name) const {
  return ClassChainHasName(ExceptionClass(), class_name);
}

}  // namespace runtime
