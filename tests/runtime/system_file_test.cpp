// The transfer loops every real file shares: partial system calls are repeated until the whole
// count moved, the end of the file stops a read, and failures come back as the callers expect.
#include "runtime/system_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace runtime {
namespace {

// A file whose system calls follow a script: each entry is what one call returns (bytes moved,
// 0, or -1); the bytes moved are taken from or appended to `data`.
class TScriptedFile final : public TSystemFile {
 public:
  explicit TScriptedFile(std::deque<int64_t> script) : script_(std::move(script)) {}

  int64_t Seek(int64_t /*offset*/, int /*origin*/) override { return -1; }
  bool Truncate(int64_t /*size*/) override { return false; }
  bool Flush() override { return true; }
  bool Close() override { return true; }
  intptr_t SystemHandle() const override { return -1; }

  std::string data;                // read from the front, written at the back
  std::vector<int64_t> requested;  // the count each call was asked for

 private:
  int64_t Next(int64_t count) {
    requested.push_back(count);
    EXPECT_FALSE(script_.empty()) << "a call the script did not expect";
    if (script_.empty())
      return -1;
    const int64_t n = script_.front();
    script_.pop_front();
    EXPECT_LE(n, count) << "the script moves more than was asked";
    return n;
  }
  int64_t ReadSome(char* buffer, int64_t count) override {
    const int64_t n = Next(count);
    if (n > 0) {
      std::memcpy(buffer, data.data(), static_cast<size_t>(n));
      data.erase(0, static_cast<size_t>(n));
    }
    return n;
  }
  int64_t WriteSome(const char* buffer, int64_t count) override {
    const int64_t n = Next(count);
    if (n > 0)
      data.append(buffer, static_cast<size_t>(n));
    return n;
  }

  std::deque<int64_t> script_;
};

// What the calls of one Read or Write return, what it returns, and what each call was asked for.
struct TTransferCase {
  const char* name;
  std::deque<int64_t> script;
  int64_t result;
  std::vector<int64_t> requested;
};

void PrintTo(const TTransferCase& c, std::ostream* os) {
  *os << c.name;
}

class SystemFileReadTest : public ::testing::TestWithParam<TTransferCase> {};

TEST_P(SystemFileReadTest, ReadsUntilTheCountOrTheEnd) {
  const TTransferCase& c = GetParam();
  TScriptedFile file(c.script);
  file.data = "0123456789";
  char buffer[10] = {};
  EXPECT_EQ(file.Read(buffer, 10), c.result);
  EXPECT_EQ(file.requested, c.requested);
  if (c.result > 0) {
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(c.result)),
              std::string("0123456789").substr(0, static_cast<size_t>(c.result)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemFileReadTest,
    ::testing::Values(TTransferCase{"OneCall", {10}, 10, {10}},
                      TTransferCase{"PartialCallsAreRepeated", {3, 4, 3}, 10, {10, 7, 3}},
                      TTransferCase{"TheEndStopsIt", {6, 0}, 6, {10, 4}},
                      TTransferCase{"AnEmptyFile", {0}, 0, {10}},
                      TTransferCase{"AFailureFirstIsAnError", {-1}, -1, {10}},
                      TTransferCase{"AFailureLaterKeepsWhatWasRead", {4, -1}, 4, {10, 6}}),
    [](const ::testing::TestParamInfo<TTransferCase>& p) { return std::string(p.param.name); });

class SystemFileWriteTest : public ::testing::TestWithParam<TTransferCase> {};

TEST_P(SystemFileWriteTest, WritesAllOrFails) {
  const TTransferCase& c = GetParam();
  TScriptedFile file(c.script);
  EXPECT_EQ(file.Write("0123456789", 10), c.result);
  EXPECT_EQ(file.requested, c.requested);
  if (c.result == 10) {
    EXPECT_EQ(file.data, "0123456789");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemFileWriteTest,
    ::testing::Values(TTransferCase{"OneCall", {10}, 10, {10}},
                      TTransferCase{"PartialCallsAreRepeated", {1, 5, 4}, 10, {10, 9, 4}},
                      // A full disk: part of the data went, the rest cannot.
                      TTransferCase{"AFailureAfterPartIsAnError", {6, -1}, -1, {10, 4}},
                      // A call that moves nothing would loop for ever.
                      TTransferCase{"ACallThatMovesNothingIsAnError", {0}, -1, {10}}),
    [](const ::testing::TestParamInfo<TTransferCase>& p) { return std::string(p.param.name); });

TEST(SystemFileTest, NothingToMoveMakesNoCall) {
  TScriptedFile file({});
  char buffer[1];
  EXPECT_EQ(file.Read(buffer, 0), 0);
  EXPECT_EQ(file.Write(buffer, 0), 0);
  EXPECT_TRUE(file.requested.empty());
}

}  // namespace
}  // namespace runtime
