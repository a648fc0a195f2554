#include "runtime/safe_file_save.h"

#include <atomic>
#include <memory>
#include <random>
#include <utility>

#include "runtime/exception.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "runtime/text.h"

namespace runtime {

namespace {

[[noreturn]] void RaiseCannotCreate(const std::string& absolute_name,
                                    const std::string& system_text) {
  throw EFCreateError(Format("Cannot create file \"%s\". %s", absolute_name.c_str(),
                             StripErrorText(system_text).c_str()));
}

// A fresh name for the temporary file beside the target. It does not contain the target's
// name, so a target name near the length limit still gets a temporary file.
std::string TemporaryName(const std::string& directory) {
  static const uint32_t process_salt = std::random_device{}();
  static std::atomic<uint32_t> counter{0};
  return directory + Format(".~save-%08x-%u.tmp", process_salt,
                            counter.fetch_add(1, std::memory_order_relaxed));
}

ISafeSaveSystem*& InstalledSystem() {
  static ISafeSaveSystem* installed = nullptr;
  return installed;
}

// Runs `encode` into `stream`: a short write (full disk, ...) is a failed save, not a crash.
bool Encode(const std::function<bool(TStream&)>& encode, TStream& stream) {
  try {
    return encode(stream);
  } catch (const EWriteError&) {
    return false;
  }
}

// Encodes the whole picture into memory, then overwrites `file` with it and cuts it to size.
bool WriteInPlace(const std::string& target, const std::string& absolute,
                  std::unique_ptr<IFile> file, const std::function<bool(TStream&)>& encode) {
  TMemoryStream picture;
  if (!Encode(encode, picture))
    return false;  // the file has not been touched
  TFileStream stream(target, std::move(file));
  bool ok = true;
  try {
    stream.SetPosition(0);
    stream.WriteBuffer(picture.Memory(), picture.Size());
    stream.SetSize(picture.Size());
  } catch (const EStreamError&) {
    ok = false;
  }
  ok = ok && stream.Flush() && !stream.Failed();
  ok = stream.Close() && ok;
  // The system's reason for a write that failed is the user's answer, as for a file that
  // cannot be created at all.
  if (!ok && !stream.ErrorText().empty())
    RaiseCannotCreate(absolute, stream.ErrorText());
  return ok;
}

}  // namespace

ISafeSaveSystem& SafeSaveSystem() {
  ISafeSaveSystem* installed = InstalledSystem();
  return installed != nullptr ? *installed : PlatformSafeSaveSystem();
}

ISafeSaveSystem* SetSafeSaveSystem(ISafeSaveSystem* system) {
  return std::exchange(InstalledSystem(), system);
}

bool SaveFileAtomically(const std::string& file_name, const std::function<bool(TStream&)>& encode) {
  IFileSystem& fs = FileSystem();
  ISafeSaveSystem& system = SafeSaveSystem();
  const std::string absolute = fs.ExpandFileName(file_name);  // for messages only
  const std::string target = system.FollowLinks(file_name);
  const TFileFacts facts = system.Facts(target);
  std::string error_text;

  // An existing target that we may not write (no access, in use elsewhere) is reported as
  // before, ahead of any encoding; opening it without truncating leaves its content alone.
  std::unique_ptr<IFile> existing;
  if (facts.exists) {
    existing = fs.Open(target, TFileMode::OpenReadWrite, error_text);
    if (!existing)
      RaiseCannotCreate(absolute, error_text);
  }
  // A rename would give the other hard links of the file the old picture.
  bool in_place = facts.exists && facts.links > 1;

  std::string temporary;
  std::unique_ptr<IFile> file;
  if (!in_place) {
    const std::string directory = ExtractFilePath(target);
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
      temporary = TemporaryName(directory);
      file = fs.Open(temporary, TFileMode::CreateNew, error_text);
      if (!file && !fs.FileExists(temporary))
        break;  // a real failure, not a name clash
    }
    if (!file && !facts.exists)
      RaiseCannotCreate(absolute, error_text);
    // A directory that refuses new files, over a file that may be written: as the plain open.
    in_place = !file;
  }
  if (in_place)
    return WriteInPlace(target, absolute, std::move(existing), encode);
  existing.reset();  // closed before the rename, which an open file may hinder

  // Before the first byte of the picture.
  IFile& open_file = *file;
  if (facts.exists && !system.GiveFacts(open_file, facts, error_text)) {
    file.reset();
    fs.Remove(temporary);
    RaiseCannotCreate(absolute, error_text);
  }
  bool ok = false;
  std::string write_error;
  bool swapped = false;
  {
    TFileStream stream(temporary, std::move(file));
    try {
      ok = Encode(encode, stream);
    } catch (...) {
      stream.Close();
      fs.Remove(temporary);
      throw;
    }
    ok = ok && stream.Flush() && !stream.Failed();
    // Replacing a file: the new picture is on the disk before the name points to it.
    if (ok && facts.exists)
      ok = system.FlushToDisk(open_file);
    // The rename moves whatever the name holds now, which must be the picture.
    swapped = ok && !system.Names(temporary, open_file);
    ok = stream.Close() && ok;
    if (!ok)
      write_error = stream.ErrorText();
  }
  if (swapped) {
    fs.Remove(temporary);  // what was put there, not the picture
    RaiseCannotCreate(absolute, "Its temporary file was replaced while it was being written");
  }
  if (!ok) {
    fs.Remove(temporary);
    // A write that failed (a full disk, ...) names the file and the system's reason, as a file
    // that cannot be created does; a failure without one (the encoder's own) is reported by
    // the caller.
    if (!write_error.empty())
      RaiseCannotCreate(absolute, write_error);
    return false;
  }
  if (!fs.Rename(temporary, target, error_text)) {
    fs.Remove(temporary);
    RaiseCannotCreate(absolute, error_text);
  }
  return true;
}

}  // namespace runtime
