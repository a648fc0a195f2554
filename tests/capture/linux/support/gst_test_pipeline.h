#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/linux/gst_ptr.h"

// GStreamer helpers of the Linux capture tests: run a pipeline and collect its samples, make a
// sample from bytes, and push a sample through converting elements (the independent reference).
namespace capture::testing {

// gst_init once per process.
void InitGst();

// Runs `description` (gst-launch syntax, ending in an appsink named "sink") until it has produced
// `count` samples, or reached its end or an error; the samples in order.
std::vector<TGstSamplePtr> PullSamples(const std::string& description, int count);

// A sample of `caps` holding a copy of `bytes`.
TGstSamplePtr MakeSample(const std::string& caps, const std::vector<std::uint8_t>& bytes);

// Pushes `input` through "appsrc ! <chain> ! appsink" and returns the one sample that comes out
// (empty when none does).
TGstSamplePtr Transform(GstSample* input, const std::string& chain);

// The bytes of a sample's buffer.
std::vector<std::uint8_t> Bytes(GstSample* sample);

// The caps of a sample, as text.
std::string CapsText(GstSample* sample);

// Width and height from a sample's caps.
std::int32_t SampleWidth(GstSample* sample);
std::int32_t SampleHeight(GstSample* sample);

}  // namespace capture::testing
