#include "runtime/error_reporting.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "runtime/module_file.h"
#include "runtime/text.h"

namespace runtime {

TMethod<TObject*> ApplicationHandleException;
TMethod<const Exception&> ApplicationShowException;

namespace {

constexpr std::size_t kMaxApplicationErrorChars = 1024;

// Cuts `text` after `max_chars` UTF-8 characters.
std::string CutCharacters(std::string text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80)
      continue;  // continuation byte
    if (chars == max_chars) {
      text.resize(i);
      break;
    }
    ++chars;
  }
  return text;
}

}  // namespace

std::string AddPeriod(std::string message) {
  if (message.empty())
    return message;
  const auto last = static_cast<unsigned char>(message.back());
  // A byte >= 0x80 ends a multi-byte character, whose code is far above 0x2E.
  if (last > 0x2E)
    message += '.';
  return message;
}

std::string ExceptionBoxText(const Exception& e) {
  std::string message = e.Message();
  const Exception* base = e.BaseException();
  if (base != &e && !base->Message().empty())
    message = base->Message();
  return AddPeriod(std::move(message));
}

std::string ApplicationErrorText(std::string_view class_name, std::string_view module_name,
                                 std::uintptr_t address, std::string_view message) {
  const std::string name(class_name);
  const std::string module(module_name);
  const std::string text(message);
  // This box's own rule: a period unless the message is empty or already ends in one.
  const char* period = (!text.empty() && text.back() != '.') ? "." : "";
  const std::string address_text = Format("%0*llX", static_cast<int>(2 * sizeof(void*)),
                                          static_cast<unsigned long long>(address));
  return CutCharacters(Format("Exception %s in module %s at %s.\r\n%s%s\r\n", name.c_str(),
                              module.c_str(), address_text.c_str(), text.c_str(), period),
                       kMaxApplicationErrorChars);
}

std::string CurrentExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr)
    return "unknown";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && demangled)
    return demangled.get();
  return type->name();
}

std::string ApplicationErrorTextFor(const std::exception_ptr& exception) {
  // A C++ exception carries no code address that could be found portably, so the address is
  // reported as 0 (unknown) rather than guessed.
  constexpr std::uintptr_t kUnknownAddress = 0;
  const std::string module = ModuleFileName();
  if (!exception)
    return ApplicationErrorText("unknown", module, kUnknownAddress, "");
  try {
    std::rethrow_exception(exception);
  } catch (const Exception& e) {
    return ApplicationErrorText(e.ClassName(), module, kUnknownAddress, e.Message());
  } catch (const std::exception& e) {
    return ApplicationErrorText(CurrentExceptionTypeName(), module, kUnknownAddress, e.what());
  } catch (...) {
    return ApplicationErrorText(CurrentExceptionTypeName(), module, kUnknownAddress, "");
  }
}

}  // namespace runtime
