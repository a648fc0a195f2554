// The conformance suite run against the in-process fake back end (a thread presenting pattern
// frames through the portable grabber), so that the suite itself is checked without a platform.
#include <memory>

#include "capture/conformance/capture_conformance.h"
#include "capture/support/fake_back_end.h"

CAPTURE_CONFORMANCE_INSTANTIATE(FakeBackEnd,
                                [] { return std::make_unique<capture_test::TFakeBackEnd>(); });
