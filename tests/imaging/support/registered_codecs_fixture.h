#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/codecs/bitmap_codec_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "imaging/support/com_scope.h"
#include "support/scratch_dir.h"

namespace imaging::testing_support {

// The program's own codecs, registered afresh for each test (the registry emptied first) and
// unregistered after it, with COM around them where the target needs it, and a scratch
// directory for the test's files.
class TRegisteredCodecsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TBitmapCodecManager::UnInitialize();
    RegisterBitmapCodecs();
  }
  void TearDown() override { UnregisterBitmapCodecs(); }

  // `name` in the scratch directory.
  std::string File(const std::string& name) const { return scratch_.File(name); }

  TComScope com_;  // first member: lives longer than SetUp/TearDown
  testsupport::TScratchDir scratch_{"codecs_test"};
  const std::filesystem::path& dir_ = scratch_.Path();
};

}  // namespace imaging::testing_support
