#include "runtime/safe_file_save.h"

#include <atomic>
#include <random>

#include "runtime/exception.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "runtime/text.h"

namespace runtime {

namespace {

[[noreturn]] void RaiseCannotCreate(const std::string& absolute_name,
                                    const std::string& system_text) {
  throw runtime::EFCreateError(runtime::Format("Cannot create file \"%s\". %s",
                                               absolute_name.c_str(),
                                               runtime::StripErrorText(system_text).c_str()));
}

// A fresh name for the temporary file beside the target. It does not contain the target's
// name, so a target name near the length limit still gets a temporary file.
std::string TemporaryName(const std::string& directory) {
  static const uint32_t process_salt = std::random_device{}();
  static std::atomic<uint32_t> counter{0};
  return directory + runtime::Format(".~save-%08x-%u.tmp", process_salt,
                                     counter.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace

bool SaveFileAtomically(const std::string& file_name,
                        const std::function<bool(runtime::TStream&)>& encode) {
  runtime::IFileSystem& fs = runtime::FileSystem();
  const std::string absolute = fs.ExpandFileName(file_name);
  std::string error_text;

  // An existing target that we may not write (no access, in use elsewhere) is reported as
  // before, ahead of any encoding; opening it without truncating leaves its content alone.
  if (fs.FileExists(absolute)) {
    auto existing = fs.Open(absolute, runtime::TFileMode::OpenReadWrite, error_text);
    if (!existing)
      RaiseCannotCreate(absolute, error_text);
    existing->Close();
  }

  const std::string directory = runtime::ExtractFilePath(absolute);
  std::string temporary;
  std::unique_ptr<runtime::IFile> file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    temporary = TemporaryName(directory);
    file = fs.Open(temporary, runtime::TFileMode::CreateNew, error_text);
    if (!file && !fs.FileExists(temporary))
      break;  // a real failure, not a name clash
  }
  if (!file)
    RaiseCannotCreate(absolute, error_text);

  bool ok = false;
  {
    runtime::TFileStream stream(temporary, std::move(file));
    try {
      ok = encode(stream);
    } catch (const runtime::EWriteError&) {
      ok = false;  // a short write (full disk, ...) is a failed save, not a crash
    } catch (...) {
      stream.Close();
      fs.Remove(temporary);
      throw;
    }
    ok = ok && stream.Flush() && !stream.Failed();
    ok = stream.Close() && ok;
  }
  if (!ok) {
    fs.Remove(temporary);
    return false;
  }
  if (!fs.Rename(temporary, absolute, error_text)) {
    fs.Remove(temporary);
    RaiseCannotCreate(absolute, error_text);
  }
  return true;
}

}  // namespace runtime
