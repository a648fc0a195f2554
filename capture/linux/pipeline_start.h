#pragma once

#include <gst/gst.h>

#include <string>

namespace capture {

// Texts of a failed start, for the window.
inline constexpr char kSourceNotCreated[] = "The camera's source could not be created.";
inline constexpr char kSourceNotConnected[] = "The camera could not be connected.";
inline constexpr char kSourceNotStarted[] = "The camera did not start.";
inline constexpr char kSourceBusy[] = "The camera is in use by another program";

// How long a start waits for a source that is slow to send its first data; after that it
// counts as started (its data may still come).
inline constexpr GstClockTime kStartWait = 5 * GST_SECOND;

// Sets `pipeline` to PLAYING and waits until it runs (at most kStartWait). A failing state
// change or an error posted on the bus meanwhile fails the start: false, with `error` the
// reason (a "busy" resource error says that another program uses the device). The pipeline is
// left as it is for the caller to set to NULL. Main thread.
bool StartPipeline(GstElement* pipeline, std::string& error);

}  // namespace capture
