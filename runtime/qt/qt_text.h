#pragma once

#include <QString>
#include <string>

namespace runtime {

// Text is UTF-8 inside the system and UTF-16 in Qt; these convert at that boundary only.
inline QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}
inline std::string FromQString(const QString& text) {
  return text.toStdString();
}

}  // namespace runtime
