#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/object.h"

namespace runtime {

class IFile;

// Where Seek counts its offset from.
enum class TSeekOrigin { Beginning, Current, End };

// A sequence of bytes with a position. Read and Write move at most `count` bytes and return how
// many moved (0 at the end or on an error); ReadBuffer and WriteBuffer insist on the whole count
// and raise EReadError "Stream read error" / EWriteError "Stream write error" on a short
// transfer. A stream is used by one thread at a time.
class TStream : public TObject {
 public:
  ~TStream() override = default;
  std::string_view ClassName() const override { return "TStream"; }

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position and returns the new one; -1 when the stream cannot seek there.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
  // Total length in bytes; the position is left as it was.
  virtual int64_t Size();
  // Sets the length (truncating or extending); raises EStreamError when the stream cannot.
  virtual void SetSize(int64_t new_size);
  // Pushes buffered bytes to their final place; false when that failed (e.g. a full disk).
  virtual bool Flush() { return true; }

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from `source`'s position (count 0: from its start to its end, as the
  // traditional stream copy does) and returns the bytes copied; raises on a short transfer.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over a growable block of memory it owns.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  std::string_view ClassName() const override { return "TMemoryStream"; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t new_size) override;

  // The bytes, Size() of them; valid until the next write or SetSize.
  const uint8_t* Memory() const { return data_.data(); }
  uint8_t* Memory() { return data_.data(); }
  void Clear();
  // Replaces the content with all of `source` (from its start) and rewinds.
  void LoadFromStream(TStream& source);

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

// How TFileStream opens its file.
enum class TFileMode {
  Create,         // read and write, no sharing; create the file or truncate an existing one
  CreateNew,      // read and write, no sharing; fails when the file exists
  OpenRead,       // read only, others may read
  OpenReadWrite,  // read and write, no sharing; the file must exist and is not truncated
};

// A stream over a file of the file system (runtime/file_system.h). Opening failures raise
// EFCreateError "Cannot create file "%s". %s" (create modes) or EFOpenError "Cannot open file
// "%s". %s" (open modes), filled with the absolute file name and the system's error text.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& file_name, TFileMode mode);
  // Adopts a file already opened through the file system as `file_name`.
  TFileStream(std::string file_name, std::unique_ptr<IFile> file);
  ~TFileStream() override;
  std::string_view ClassName() const override { return "TFileStream"; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t new_size) override;
  bool Flush() override;
  // Closes the file and tells whether every write, the flush and the close succeeded. Later
  // calls on the stream fail; the destructor closes a file that is still open.
  bool Close();

  const std::string& FileName() const { return file_name_; }
  // True once a Write, Flush or the close has failed.
  bool Failed() const { return failed_; }
  // The system's text for the first such failure (IFile::ErrorText); empty when there was none
  // or the file could not tell.
  const std::string& ErrorText() const { return error_text_; }

 private:
  void NoteFailure();

  std::string file_name_;
  std::unique_ptr<IFile> file_;
  bool failed_ = false;
  std::string error_text_;
};

}  // namespace runtime
