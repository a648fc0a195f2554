#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "runtime/object.h"

namespace runtime {

// Run-time class information of an exception class: its name and its parent's. Error
// reporting walks this chain by name ("is it an Exception?", "is it an EAbort?").
struct TExceptionClass {
  const char* name;
  const TExceptionClass* parent;
};

// Base of every error the system raises: a message text and an optional inner exception.
class Exception : public std::exception, public TObject {
 public:
  explicit Exception(std::string message);
  // `inner` is the exception that caused this one (usually std::current_exception()).
  Exception(std::string message, std::exception_ptr inner);

  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // The inner exception if it is an Exception; null otherwise.
  const Exception* InnerException() const { return inner_exception_; }
  // Follows the inner links to the end; the exception itself when it has none.
  const Exception* BaseException() const;

  static const TExceptionClass& StaticClass() {
    static const TExceptionClass info{"Exception", nullptr};
    return info;
  }
  virtual const TExceptionClass& ExceptionClass() const { return StaticClass(); }
  std::string_view ClassName() const override { return ExceptionClass().name; }
  // True when this class or one of its ancestors carries `class_name` (compared exactly).
  bool InheritsFromName(std::string_view class_name) const;

 private:
  std::string message_;
  std::exception_ptr inner_;
  const Exception* inner_exception_ = nullptr;
};

// True when `info` or one of its ancestors is named `class_name`.
bool ClassChainHasName(const TExceptionClass& info, std::string_view class_name);

}  // namespace runtime

// Declares an exception class `Name` deriving from `Base`, reported under the class name
// `Label` (usually the same text as Name).
// The arguments are class names, which cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define RUNTIME_EXCEPTION_CLASS_NAMED(Name, Label, Base)                                        \
  class Name : public Base {                                                                    \
   public:                                                                                      \
    using Base::Base;                                                                           \
    static const ::runtime::TExceptionClass& StaticClass() {                                    \
      static const ::runtime::TExceptionClass info{Label, &Base::StaticClass()};                \
      return info;                                                                              \
    }                                                                                           \
    const ::runtime::TExceptionClass& ExceptionClass() const override { return StaticClass(); } \
  }
// NOLINTEND(bugprone-macro-parentheses)

#define RUNTIME_EXCEPTION_CLASS(Name, Base) RUNTIME_EXCEPTION_CLASS_NAMED(Name, #Name, Base)

namespace runtime {

// The exception classes of the runtime; other layers declare their own with the macro.
RUNTIME_EXCEPTION_CLASS(EAbort, Exception);  // silent: never shown
RUNTIME_EXCEPTION_CLASS(EArgumentException, Exception);
RUNTIME_EXCEPTION_CLASS(EArgumentNilException, EArgumentException);
RUNTIME_EXCEPTION_CLASS(EArgumentOutOfRangeException, EArgumentException);
RUNTIME_EXCEPTION_CLASS(EThread, Exception);
RUNTIME_EXCEPTION_CLASS(EConvertError, Exception);
RUNTIME_EXCEPTION_CLASS(EInvalidOperation, Exception);
RUNTIME_EXCEPTION_CLASS(EOutOfMemory, Exception);
RUNTIME_EXCEPTION_CLASS(EOSError, Exception);
RUNTIME_EXCEPTION_CLASS(EInOutError, Exception);
RUNTIME_EXCEPTION_CLASS(EStreamError, Exception);
RUNTIME_EXCEPTION_CLASS(EFileStreamError, EStreamError);
RUNTIME_EXCEPTION_CLASS(EFCreateError, EFileStreamError);
RUNTIME_EXCEPTION_CLASS(EFOpenError, EFileStreamError);
RUNTIME_EXCEPTION_CLASS(EReadError, EStreamError);
RUNTIME_EXCEPTION_CLASS(EWriteError, EStreamError);

}  // namespace runtime
