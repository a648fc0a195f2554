#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "runtime/exception.h"
#include "runtime/method.h"
#include "runtime/object.h"

namespace runtime {

// The process-wide exception hooks (main thread only): report the exception being handled,
// show an exception. The application object points them at its HandleException and
// ShowException while it exists (empty otherwise); code below the application reports through
// them, e.g. the main-thread call queue a queued call's exception, with the call's thread
// object as Sender.
extern TMethod<TObject*> ApplicationHandleException;
extern TMethod<const Exception&> ApplicationShowException;

// Texts of the error boxes. Pure functions; any thread.

// Appends "." when `message` is not empty and its last character's code is above 0x2E
// (a letter, digit, ":" or "?" gains one; ".", " ", "!", "\"", ")", ",", "-" do not).
// UTF-8 aware: a multi-byte last character counts as a code above 0x2E.
std::string AddPeriod(std::string message);

// The text of the error box for `e`: its innermost exception's message when that differs
// from `e` and is not empty, else `e`'s own; then the period rule.
std::string ExceptionBoxText(const Exception& e);

// The "Application Error" text: "Exception %s in module %s at %p.\r\n%s%s\r\n", at most
// 1024 characters (cut at a character boundary).
std::string ApplicationErrorText(std::string_view class_name, std::string_view module_name,
                                 std::uintptr_t address, std::string_view message);

// The "Application Error" text for any thrown object: its class name (an Exception's class
// name, a readable type name otherwise), this program's file name, and for an exception
// (Exception or std::exception) its message with the period rule.
std::string ApplicationErrorTextFor(const std::exception_ptr& exception);

// A readable name of the type of the exception currently being handled ("int",
// "std::runtime_error"); "unknown" when there is none.
std::string CurrentExceptionTypeName();

}  // namespace runtime
