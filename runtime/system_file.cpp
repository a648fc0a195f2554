#include "runtime/system_file.h"

namespace runtime {

int64_t TSystemFile::Read(void* buffer, int64_t count) {
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t n = ReadSome(out + done, count - done);
    if (n < 0)
      return done > 0 ? done : -1;
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

int64_t TSystemFile::Write(const void* buffer, int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t n = WriteSome(in + done, count - done);
    if (n <= 0) {
      NoteError();
      return -1;
    }
    done += n;
  }
  return done;
}

}  // namespace runtime
