#include "runtime/windows/wide_text.h"

#include <windows.h>

#include <limits>

#include "runtime/exception.h"

namespace runtime {

namespace {

int CheckedLength(size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw EArgumentOutOfRangeException("Text too long to convert");
  }
  return static_cast<int>(size);
}

}  // namespace

std::wstring Utf8ToUtf16(std::string_view text) {
  if (text.empty())
    return {};
  const int in_len = CheckedLength(text.size());
  const int out_len = MultiByteToWideChar(CP_UTF8, 0, text.data(), in_len, nullptr, 0);
  if (out_len <= 0)
    return {};
  std::wstring out(static_cast<size_t>(out_len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), in_len, out.data(), out_len);
  return out;
}

std::string Utf16ToUtf8(std::wstring_view text) {
  if (text.empty())
    return {};
  const int in_len = CheckedLength(text.size());
  const int out_len =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), in_len, nullptr, 0, nullptr, nullptr);
  if (out_len <= 0)
    return {};
  std::string out(static_cast<size_t>(out_len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), in_len, out.data(), out_len, nullptr, nullptr);
  return out;
}

}  // namespace runtime
