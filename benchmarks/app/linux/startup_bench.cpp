// Start-up to the window shown: a program from its process start to its window shown on the
// X display, against a minimal window program of ours measured the same way in the same run.
//
// "Shown" is what an X client sees: the watcher (this program, on the same display) follows
// every new top-level window, and the time counts from just before the program is spawned to
// the moment a window of that process (_NET_WM_PID) becomes visible (its VisibilityNotify, or
// its MapNotify when it is mapped into a parent already shown).
// That works alike with or without a window manager, for Qt and for Wine's windows. The window
// must then carry the expected title, so an error box does not count; the watcher closes it as
// the window manager's close button would (WM_DELETE_WINDOW) and waits for the process to end.
//
//   startup_bench                              the Linux program (as a user starts it, and with
//                                              --test-camera) against the minimal Qt window,
//                                              empty and with one label (--label)
//   startup_bench --wine PROGRAM.exe MINIMAL.exe   the Windows ones (the same ways), each
//                                              started with wine
//   --runs N (first)                           N measured runs of each instead of 7
// The empty window pays for no font; the camera window, like every window with text, does:
// both ratios are printed. Interleaved runs after one warm-up of each; prints medians with the
// range of the runs, and ratios; asserts nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 7;
constexpr int kMaxRuns = 1000;
constexpr auto kShowLimit = std::chrono::seconds(60);
constexpr auto kTitleLimit = std::chrono::seconds(10);
constexpr auto kExitLimit = std::chrono::seconds(10);

struct TProgram {
  std::string label;
  std::vector<std::string> command;
  std::string title;  // the title its shown window carries
};

class TWatcher {
 public:
  TWatcher() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0)
      return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    net_wm_pid_ = Atom("_NET_WM_PID");
    net_wm_name_ = Atom("_NET_WM_NAME");
    utf8_string_ = Atom("UTF8_STRING");
    wm_protocols_ = Atom("WM_PROTOCOLS");
    wm_delete_window_ = Atom("WM_DELETE_WINDOW");
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    Sync();
  }
  ~TWatcher() { xcb_disconnect(connection_); }
  TWatcher(const TWatcher&) = delete;
  TWatcher& operator=(const TWatcher&) = delete;

  bool Ok() const { return xcb_connection_has_error(connection_) == 0; }

  // One start of `program`: milliseconds from the spawn to its window shown; nothing when it
  // failed (said on the standard output).
  std::optional<double> Measure(const TProgram& program) {
    Drain();
    std::vector<char*> argv;
    for (const std::string& arg : program.command)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto started = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      std::printf("start-up: cannot start %s: %s\n", argv[0], std::strerror(spawned));
      return std::nullopt;
    }
    const std::optional<xcb_window_t> window = WaitShown(static_cast<std::uint32_t>(pid));
    const auto shown = Clock::now();
    std::optional<double> result;
    if (!window) {
      std::printf("start-up: %s showed no window within %lld s\n", program.label.c_str(),
                  static_cast<long long>(kShowLimit.count()));
    } else if (!WaitTitle(*window, program.title)) {
      std::printf("start-up: the window %s showed is titled \"%s\", not \"%s\"\n",
                  program.label.c_str(), Title(*window).c_str(), program.title.c_str());
    } else {
      result = std::chrono::duration<double, std::milli>(shown - started).count();
    }
    if (window)
      Close(*window);
    End(pid);
    return result;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // A round trip: every request before it has been carried out by the server.
  void Sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  void Drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
      std::free(event);
  }

  std::optional<std::uint32_t> Pid(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, net_wm_pid_, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<std::uint32_t> pid;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
      pid = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
  }

  std::string Text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr);
    std::string text;
    if (reply != nullptr && reply->format == 8)
      text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
  }

  std::string Title(xcb_window_t window) {
    std::string title = Text(window, net_wm_name_, utf8_string_);
    return title.empty() ? Text(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : title;
  }

  // Waits for the next event until `until`; null when none came.
  xcb_generic_event_t* NextEvent(Clock::time_point until) {
    for (;;) {
      if (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        return event;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0)
        return nullptr;
      pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
  }

  bool Viewable(xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
  }

  // Follows each new top-level window until one of process `pid` becomes visible.
  std::optional<xcb_window_t> WaitShown(std::uint32_t pid) {
    const auto until = Clock::now() + kShowLimit;
    while (xcb_generic_event_t* event = NextEvent(until)) {
      const std::uint8_t type = event->response_type & 0x7F;
      std::optional<xcb_window_t> candidate;
      if (type == XCB_CREATE_NOTIFY) {
        const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
        if (created->parent == root_) {
          // Its process id may be set only after it is shown: a property change asks again.
          const std::uint32_t mask = XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                     XCB_EVENT_MASK_PROPERTY_CHANGE;
          xcb_change_window_attributes(connection_, created->window, XCB_CW_EVENT_MASK, &mask);
          // Shown before the selection took effect: it counts now.
          if (Viewable(created->window))
            candidate = created->window;
        }
      } else if (type == XCB_MAP_NOTIFY) {
        // A window mapped into a parent that is already shown gets no visibility change.
        const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (Viewable(mapped->window))
          candidate = mapped->window;
      } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (changed->atom == net_wm_pid_ && Viewable(changed->window))
          candidate = changed->window;
      } else if (type == XCB_VISIBILITY_NOTIFY) {
        const auto* visibility = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
        if (visibility->state != XCB_VISIBILITY_FULLY_OBSCURED)
          candidate = visibility->window;
      }
      std::free(event);
      if (candidate && Pid(*candidate) == pid)
        return candidate;
    }
    return std::nullopt;
  }

  bool WaitTitle(xcb_window_t window, const std::string& title) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    Sync();
    const auto until = Clock::now() + kTitleLimit;
    while (Title(window) != title) {
      xcb_generic_event_t* event = NextEvent(until);
      if (event == nullptr)
        return false;
      std::free(event);
    }
    return true;
  }

  void Close(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wm_protocols_;
    message.data.data32[0] = wm_delete_window_;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  // Waits for the process to end after the close; ends it when it does not.
  static void End(pid_t pid) {
    const auto until = Clock::now() + kExitLimit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > until) {
        std::printf("start-up: process %d did not end after its window was closed; killed\n",
                    static_cast<int>(pid));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t net_wm_pid_ = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
  xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
  xcb_atom_t wm_protocols_ = XCB_ATOM_NONE;
  xcb_atom_t wm_delete_window_ = XCB_ATOM_NONE;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "--runs N" as the first two arguments: N, taken off `args`; the default without it; nothing
// when N is not a whole number from 1 to kMaxRuns.
std::optional<int> TakeRuns(std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--runs")
    return kDefaultRuns;
  if (args.size() < 2)
    return std::nullopt;
  const std::string& text = args[1];
  int runs = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || runs > kMaxRuns)
      return std::nullopt;
    runs = runs * 10 + (c - '0');
  }
  if (text.empty() || runs < 1 || runs > kMaxRuns)
    return std::nullopt;
  args.erase(args.begin(), args.begin() + 2);
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kCameraTitle = "Web camera and capture.";
  const std::string kMinimalTitle = "Minimal window";
  std::vector<TProgram> programs;
  std::vector<TProgram> baselines;
  std::string what;
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<int> runs = TakeRuns(args);
  if (runs && args.size() == 3 && args[0] == "--wine") {
    what = "under Wine";
    programs.push_back({"camera-snapshot.exe", {"wine", args[1]}, kCameraTitle});
    programs.push_back(
        {"camera-snapshot.exe --test-camera", {"wine", args[1], "--test-camera"}, kCameraTitle});
    baselines.push_back({"minimal Win32 window", {"wine", args[2]}, kMinimalTitle});
    baselines.push_back(
        {"minimal Win32 window with a label", {"wine", args[2], "--label"}, kMinimalTitle});
  } else if (runs && args.empty()) {
    what = "on Linux";
    programs.push_back({"camera-snapshot", {CAMSNAP_PROGRAM}, kCameraTitle});
    programs.push_back(
        {"camera-snapshot --test-camera", {CAMSNAP_PROGRAM, "--test-camera"}, kCameraTitle});
    baselines.push_back({"minimal Qt window", {CAMSNAP_MINIMAL_WINDOW}, kMinimalTitle});
    baselines.push_back(
        {"minimal Qt window with a label", {CAMSNAP_MINIMAL_WINDOW, "--label"}, kMinimalTitle});
  } else {
    std::fprintf(stderr, "usage: startup_bench [--runs N] [--wine PROGRAM.exe MINIMAL.exe]\n");
    return 2;
  }
  TWatcher watcher;
  if (!watcher.Ok()) {
    std::printf("start-up: no X display\n");
    return 1;
  }
  // Every program and baseline in turn, round after round, so that a busy moment of the machine
  // falls on all of them alike.
  std::vector<const TProgram*> all;
  for (const TProgram& program : programs)
    all.push_back(&program);
  for (const TProgram& baseline : baselines)
    all.push_back(&baseline);
  std::vector<std::vector<double>> times(all.size());
  for (int run = 0; run <= *runs; ++run) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::optional<double> t = watcher.Measure(*all[i]);
      if (!t)
        return 1;
      if (run > 0)  // run 0 warms the caches
        times[i].push_back(*t);
    }
  }
  std::printf(
      "Start-up to the window shown %s (process start to its window visible on the X "
      "display), %d interleaved runs each, medians (and the runs' range); baselines: an empty "
      "window and one with a line of text\n",
      what.c_str(), *runs);
  const std::size_t first_baseline = programs.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto [fastest, slowest] = std::minmax_element(times[i].begin(), times[i].end());
    std::printf("  %-34s %8.1f ms  (%.1f-%.1f)\n", all[i]->label.c_str(), Median(times[i]),
                *fastest, *slowest);
  }
  for (std::size_t p = 0; p < programs.size(); ++p) {
    std::printf("  %-34s", programs[p].label.c_str());
    for (std::size_t b = first_baseline; b < all.size(); ++b)
      std::printf("   %.2fx of the %s", Median(times[p]) / Median(times[b]), all[b]->label.c_str());
    std::printf("\n");
  }
  return 0;
}
