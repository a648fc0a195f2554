#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "runtime/file_system.h"

namespace testsupport {

// The real file system with single steps made to fail on request (close, rename, write, making
// a new file as a directory that refuses new files does).
// Installed with runtime::SetFileSystem for one test; main thread only.
class TFaultyFileSystem : public runtime::IFileSystem {
 public:
  bool fail_close = false;
  bool fail_rename = false;
  bool fail_write = false;
  bool fail_create_new = false;

  class TFile : public runtime::IFile {
   public:
    TFile(std::unique_ptr<runtime::IFile> inner, const TFaultyFileSystem& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    int64_t Read(void* b, int64_t n) override { return inner_->Read(b, n); }
    int64_t Write(const void* b, int64_t n) override {
      return owner_.fail_write ? -1 : inner_->Write(b, n);
    }
    int64_t Seek(int64_t o, int w) override { return inner_->Seek(o, w); }
    bool Truncate(int64_t s) override { return inner_->Truncate(s); }
    bool Flush() override { return inner_->Flush(); }
    bool Close() override { return inner_->Close() && !owner_.fail_close; }
    intptr_t SystemHandle() const override { return inner_->SystemHandle(); }

   private:
    std::unique_ptr<runtime::IFile> inner_;
    const TFaultyFileSystem& owner_;  // not owning
  };

  std::unique_ptr<runtime::IFile> Open(const std::string& name, runtime::TFileMode mode,
                                       std::string& error) override {
    if (fail_create_new && mode == runtime::TFileMode::CreateNew) {
      error = "Permission denied";
      return nullptr;
    }
    auto file = real_.Open(name, mode, error);
    if (!file)
      return nullptr;
    return std::make_unique<TFile>(std::move(file), *this);
  }
  bool Rename(const std::string& from, const std::string& to, std::string& error) override {
    if (fail_rename) {
      error = "Access denied.";
      return false;
    }
    return real_.Rename(from, to, error);
  }
  bool Remove(const std::string& name) override { return real_.Remove(name); }
  bool FileExists(const std::string& name) override { return real_.FileExists(name); }
  std::string ExpandFileName(const std::string& name) override {
    return real_.ExpandFileName(name);
  }

 private:
  runtime::IFileSystem& real_ = runtime::SystemFileSystem();
};

}  // namespace testsupport
