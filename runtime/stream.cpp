#include "runtime/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/exception.h"
#include "runtime/file_name.h"
#include "runtime/file_system.h"
#include "runtime/text.h"

namespace runtime {

namespace {

constexpr char kSReadError[] = "Stream read error";
constexpr char kSWriteError[] = "Stream write error";

int SeekOriginNumber(TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::Beginning:
      return 0;
    case TSeekOrigin::Current:
      return 1;
    case TSeekOrigin::End:
      return 2;
  }
  return 0;
}

}  // namespace

int64_t TStream::Size() {
  const int64_t position = Seek(0, TSeekOrigin::Current);
  const int64_t size = Seek(0, TSeekOrigin::End);
  Seek(position, TSeekOrigin::Beginning);
  return size;
}

void TStream::SetSize(int64_t /*new_size*/) {
  throw EStreamError(Format("%s cannot change its size", std::string(ClassName()).c_str()));
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0 || (count > 0 && Read(buffer, count) != count))
    throw EReadError(kSReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count > 0 && Write(buffer, count) != count))
    throw EWriteError(kSWriteError);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = int64_t{256} * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// --- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  if (count <= 0 || position_ >= size)
    return 0;
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0)
    return 0;
  if (position_ > std::numeric_limits<int64_t>::max() - count)
    return 0;
  const int64_t end = position_ + count;
  try {
    if (end > Size())
      data_.resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::Current)
    base = position_;
  if (origin == TSeekOrigin::End)
    base = Size();
  const int64_t target = base + offset;
  if (target < 0)
    return -1;
  position_ = target;  // beyond the end is allowed; a later write fills the gap with zeros
  return position_;
}

void TMemoryStream::SetSize(int64_t new_size) {
  if (new_size < 0)
    throw EStreamError("Invalid stream size");
  try {
    data_.resize(static_cast<size_t>(new_size));
  } catch (const std::exception&) {
    throw EOutOfMemory("Out of memory");
  }
  position_ = std::min(position_, new_size);
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  SetSize(size);
  if (size > 0)
    source.ReadBuffer(data_.data(), size);
  position_ = 0;
}

// --- TFileStream

TFileStream::TFileStream(const std::string& file_name, TFileMode mode) : file_name_(file_name) {
  std::string error_text;
  file_ = FileSystem().Open(file_name, mode, error_text);
  if (!file_) {
    const std::string absolute = ExpandFileName(file_name);
    const std::string text = StripErrorText(error_text);
    if (mode == TFileMode::Create || mode == TFileMode::CreateNew) {
      throw EFCreateError(Format("Cannot create file \"%s\". %s", absolute.c_str(), text.c_str()));
    }
    throw EFOpenError(Format("Cannot open file \"%s\". %s", absolute.c_str(), text.c_str()));
  }
}

TFileStream::TFileStream(std::string file_name, std::unique_ptr<IFile> file)
    : file_name_(std::move(file_name)), file_(std::move(file)) {}

TFileStream::~TFileStream() {
  if (file_)
    file_->Close();
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (!file_ || count <= 0)
    return 0;
  const int64_t n = file_->Read(buffer, count);
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0)
    return 0;
  if (!file_) {
    failed_ = true;
    return 0;
  }
  const int64_t n = file_->Write(buffer, count);
  if (n != count)
    NoteFailure();
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (!file_)
    return -1;
  return file_->Seek(offset, SeekOriginNumber(origin));
}

int64_t TFileStream::Size() {
  if (!file_)
    return 0;
  return TStream::Size();
}

void TFileStream::SetSize(int64_t new_size) {
  if (!file_ || new_size < 0 || !file_->Truncate(new_size)) {
    NoteFailure();
    throw EStreamError("Cannot set the size of file \"" + file_name_ + "\"");
  }
}

bool TFileStream::Flush() {
  if (!file_ || !file_->Flush())
    NoteFailure();
  return !failed_;
}

void TFileStream::NoteFailure() {
  failed_ = true;
  if (error_text_.empty() && file_)
    error_text_ = file_->ErrorText();
}

bool TFileStream::Close() {
  if (file_) {
    if (!file_->Close())
      NoteFailure();
    file_.reset();
  } else {
    failed_ = true;
  }
  return !failed_;
}

}  // namespace runtime
