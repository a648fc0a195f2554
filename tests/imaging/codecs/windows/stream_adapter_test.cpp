#include "imaging/codecs/windows/stream_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/codecs/windows/support/wic_test_support.h"
#include "runtime/exception.h"

namespace {

using Microsoft::WRL::ComPtr;

TEST(StreamAdapterTest, AnswersOnlyItsStreamInterfaces) {
  runtime::TMemoryStream stream;
  const ComPtr<IStream> adapter = imaging::TStreamAdapter::Create(stream);
  ComPtr<IUnknown> unknown;
  ComPtr<ISequentialStream> sequential;
  ComPtr<IStream> same;
  EXPECT_EQ(adapter.As(&unknown), S_OK);
  EXPECT_EQ(adapter.As(&sequential), S_OK);
  EXPECT_EQ(adapter.As(&same), S_OK);
  EXPECT_EQ(same.Get(), adapter.Get());
  // COM identity: the IUnknown of every interface is the same object.
  ComPtr<IUnknown> unknown_again;
  EXPECT_EQ(sequential.As(&unknown_again), S_OK);
  EXPECT_EQ(unknown.Get(), unknown_again.Get());

  ComPtr<IPersist> persist;
  EXPECT_EQ(adapter.As(&persist), E_NOINTERFACE);
  EXPECT_EQ(persist, nullptr);
  EXPECT_EQ(adapter->QueryInterface(IID_IStream, nullptr), E_POINTER);
}

TEST(StreamAdapterTest, CountsReferences) {
  runtime::TMemoryStream stream;
  const ComPtr<IStream> adapter = imaging::TStreamAdapter::Create(stream);
  EXPECT_EQ(adapter->AddRef(), 2u);
  EXPECT_EQ(adapter->AddRef(), 3u);
  EXPECT_EQ(adapter->Release(), 2u);
  EXPECT_EQ(adapter->Release(), 1u);
}

TEST(StreamAdapterTest, ReadsWritesAndSeeksFromTheStreamsPosition) {
  // The adapter's position 0 is where the stream stood when it was made: "prefix" stays out of
  // reach, as an encoder seeking back to 0 must not overwrite it.
  runtime::TMemoryStream stream;
  stream.WriteBuffer("prefix", 6);
  const ComPtr<IStream> adapter = imaging::TStreamAdapter::Create(stream);

  ULONG written = 0;
  EXPECT_EQ(adapter->Write("abcdef", 6, &written), S_OK);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(stream.Size(), 12);
  EXPECT_EQ(stream.Position(), 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 12), "prefixabcdef");

  struct SeekCase {
    LONGLONG move;
    DWORD origin;
    HRESULT result;
    ULONGLONG position;       // the adapter's position afterwards
    int64_t stream_position;  // the wrapped stream's
  };
  const SeekCase cases[] = {
      {3, STREAM_SEEK_SET, S_OK, 3, 9},
      {2, STREAM_SEEK_CUR, S_OK, 5, 11},
      {-4, STREAM_SEEK_END, S_OK, 2, 8},
      {0, STREAM_SEEK_CUR, S_OK, 2, 8},
      {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 2, 8},   // before the start
      {-10, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 2, 8},  // into the prefix
      {-3, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 2, 8},   // into the prefix
      {0, 7, STG_E_INVALIDFUNCTION, 2, 8},                  // no such origin
      {0, STREAM_SEEK_SET, S_OK, 0, 6},
  };
  for (const SeekCase& c : cases) {
    LARGE_INTEGER move;
    move.QuadPart = c.move;
    ULARGE_INTEGER position;
    position.QuadPart = 99;
    EXPECT_EQ(adapter->Seek(move, c.origin, &position), c.result) << c.move << " " << c.origin;
    if (c.result == S_OK) {
      EXPECT_EQ(position.QuadPart, c.position) << c.move << " " << c.origin;
    }
    EXPECT_EQ(stream.Position(), c.stream_position) << c.move << " " << c.origin;
  }

  char buffer[16] = {};
  ULONG read = 0;
  EXPECT_EQ(adapter->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  // Asking for more than is left reads the rest and says so with S_FALSE.
  EXPECT_EQ(adapter->Read(buffer, 16, &read), S_FALSE);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(adapter->Read(buffer, 16, nullptr), S_FALSE);
}

TEST(StreamAdapterTest, StatAndSetSizeCountFromTheStartingPosition) {
  runtime::TMemoryStream stream;
  stream.WriteBuffer("0123456789", 10);
  stream.SetPosition(4);
  const ComPtr<IStream> adapter = imaging::TStreamAdapter::Create(stream);
  STATSTG stat;
  EXPECT_EQ(adapter->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 6u);
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stream.Position(), 4);  // Stat does not move the position

  ULARGE_INTEGER size;
  size.QuadPart = 3;
  EXPECT_EQ(adapter->SetSize(size), S_OK);
  EXPECT_EQ(stream.Size(), 7);
  EXPECT_EQ(adapter->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);
}

TEST(StreamAdapterTest, OtherStreamOperationsAreNotImplemented) {
  runtime::TMemoryStream stream;
  const ComPtr<IStream> adapter = imaging::TStreamAdapter::Create(stream);
  ULARGE_INTEGER zero;
  zero.QuadPart = 0;
  IStream* clone = reinterpret_cast<IStream*>(&stream);  // must be cleared
  EXPECT_EQ(adapter->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(adapter->CopyTo(nullptr, zero, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(adapter->Revert(), E_NOTIMPL);
  EXPECT_EQ(adapter->LockRegion(zero, zero, LOCK_WRITE), E_NOTIMPL);
  EXPECT_EQ(adapter->UnlockRegion(zero, zero, LOCK_WRITE), E_NOTIMPL);
  EXPECT_EQ(adapter->Commit(STGC_DEFAULT), S_OK);
}

// A stream whose flush fails, as a full disk shows at the end.
class TUnflushableStream : public runtime::TMemoryStream {
 public:
  bool Flush() override { return false; }
};

// A stream that cannot seek and raises on reads.
class TBrokenStream : public runtime::TMemoryStream {
 public:
  int64_t Read(void*, int64_t) override { throw runtime::EReadError("Stream read error"); }
  int64_t Seek(int64_t offset, runtime::TSeekOrigin origin) override {
    if (offset == 0 && origin == runtime::TSeekOrigin::Current)
      return 0;
    return -1;
  }
  void SetSize(int64_t) override { throw runtime::EStreamError("cannot"); }
};

TEST(StreamAdapterTest, FailuresOfTheStreamBecomeErrorCodes) {
  struct WriteCase {
    const char* name;
    bool raise;
    HRESULT expected;
    ULONG expected_written;
  };
  const WriteCase cases[] = {
      {"short write", false, STG_E_MEDIUMFULL, 1},
      {"raising write", true, STG_E_WRITEFAULT, 0},
  };
  for (const WriteCase& c : cases) {
    wictest::TFailingStream stream(3, c.raise);
    const ComPtr<imaging::TStreamAdapter> adapter = imaging::TStreamAdapter::Create(stream);
    ULONG written = 77;
    EXPECT_EQ(adapter->Write("ab", 2, &written), S_OK) << c.name;
    EXPECT_FALSE(adapter->WriteFailed()) << c.name;
    EXPECT_EQ(adapter->Write("cdef", 4, &written), c.expected) << c.name;
    EXPECT_EQ(written, c.expected_written) << c.name;
    // The failure is remembered for callers whose encoder does not pass it on.
    EXPECT_TRUE(adapter->WriteFailed()) << c.name;
  }

  TBrokenStream broken;
  const ComPtr<IStream> adapter = imaging::TStreamAdapter::Create(broken);
  char buffer[4];
  ULONG read = 5;
  EXPECT_EQ(adapter->Read(buffer, 4, &read), STG_E_READFAULT);
  EXPECT_EQ(read, 0u);
  LARGE_INTEGER move;
  move.QuadPart = 5;
  EXPECT_EQ(adapter->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  ULARGE_INTEGER size;
  size.QuadPart = 1;
  EXPECT_EQ(adapter->SetSize(size), STG_E_MEDIUMFULL);
  EXPECT_EQ(adapter->Read(nullptr, 4, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(adapter->Write(nullptr, 4, nullptr), STG_E_INVALIDPOINTER);

  TUnflushableStream unflushable;
  const ComPtr<imaging::TStreamAdapter> flushing = imaging::TStreamAdapter::Create(unflushable);
  EXPECT_EQ(flushing->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
  EXPECT_TRUE(flushing->WriteFailed());
}

}  // namespace
