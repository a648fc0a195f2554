#pragma once

#include <string_view>

namespace runtime {

// Root of every object that travels as an event sender or is reported by class name.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  // The class name as the system reports it ("TApplication", "TPlatformWin", ...).
  virtual std::string_view ClassName() const { return "TObject"; }
};

}  // namespace runtime
