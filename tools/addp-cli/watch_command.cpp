/*
 * Parses the options of the watch into an interval and a device filter, then runs the watch loop
 * with one object that serves as both the source of answers and the clock, and with a sink that
 * either prints JSON lines or redraws a table. Two things end a wait early: the library's
 * callback, which sets a flag under a mutex, and a stop signal, which sets g_stop. Both are
 * noticed in WaitUntil, the one place that sleeps for the loop. The sinks take no lock, so they
 * must be called from one thread. RunWatch creates the objects in an order their destruction
 * relies on.
 */
#include "watch_command.h"

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

#include <getopt.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "addp.h"
#include "addp_receive_ports.h"
#include "cli_support.h"
#include "interface_report.h"
#include "terminal.h"
#include "text_width.h"
#include "watch.h"

namespace addpcli {

// The numbers in this text are typed by hand: the default 3 must follow kDefaultIntervalSeconds,
// the range 1 to 3600 the check in RunWatch, and the 3 rounds kMissedRoundsForGone in watch.h.
const char kWatchHelp[] =
    "usage: addp watch [-j | --json] [--interval=SECONDS] [--mac=MAC] [--subnet=CIDR] [--product=TEXT] "
    "[--problems]\n"
    "Searches again every SECONDS (--interval, default 3, 1 to 3600) and reports\n"
    "each device as it is found, changes (address, mask, gateway, DHCP, host name,\n"
    "product, problems) or is gone (no answer for 3 rounds in a row). On a\n"
    "terminal: a table updated in place; else, and with --json, one JSON object a\n"
    "line per event. --mac, --subnet, --product and --problems show only the\n"
    "devices that match (as for discover). Ctrl-C ends it with status 0.\n";

namespace {

constexpr int kDefaultIntervalSeconds = 3;

// Written by the signal thread (on Windows by the handler) and read by the waiting loop, hence
// atomic. RunWatch clears it at the start, so that a second run in the same process does not end
// at once.
std::atomic<bool> g_stop{false};

int Usage(const std::string& message) {
  std::fprintf(stderr, "addp: %s\nTry 'addp watch --help' for more information.\n", message.c_str());
  return kExitUsage;
}

// SIGINT and SIGTERM end the watch. On POSIX systems both are blocked in
// every thread (the library's search threads start after this) and taken
// by a thread of their own, so no wait of the library is interrupted.
class StopOnSignals {
 public:
  // wake is called on the signal thread, so it must be fit to run beside the loop, and what it
  // refers to must outlive this object. On Windows it is kept but not called.
  explicit StopOnSignals(std::function<void()> wake) : wake_(std::move(wake)) {
#if defined(_WIN32)
    previousInt_ = std::signal(SIGINT, OnSignal);
    previousTerm_ = std::signal(SIGTERM, OnSignal);
#else
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // sigtimedwait can only take signals that are blocked, and a new thread inherits the mask of
    // its creator, so the mask is set before the thread starts. The old mask is kept for the
    // destructor.
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    thread_ = std::thread([this, set] {
      // 100 ms. The wait has to end now and then so that done_ is looked at; the join in the
      // destructor therefore takes about that long at most.
      const timespec slice{0, 100'000'000};
      while (!done_.load()) {
        if (sigtimedwait(&set, nullptr, &slice) > 0) {
          // The flag goes first: the waiter that wake_ rouses checks g_stop and would go back to
          // sleep if it were still false.
          g_stop.store(true);
          wake_();
        }
      }
    });
#endif
  }
  ~StopOnSignals() {
#if defined(_WIN32)
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
#else
    // The thread is joined before the mask is restored, so the two never compete for a signal and
    // no member is used after its end.
    done_.store(true);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  std::function<void()> wake_;
#if defined(_WIN32)
  // Does no more than set the flag and install itself again. It does not wake the condition
  // variable; WaitUntil finds the flag when its slice of at most 100 ms is over.
  static void OnSignal(int signal) {
    g_stop.store(true);
    std::signal(signal, OnSignal);  // the C run time resets it
  }
  void (*previousInt_)(int) = nullptr;
  void (*previousTerm_)(int) = nullptr;
#else
  std::atomic<bool> done_{false};
  sigset_t saved_{};
  std::thread thread_;
#endif
};

// The rounds on the library: an asynchronous search each, whose callback
// wakes the loop, and the system's clocks.
class LibraryWatch : public WatchSource, public WatchClock {
 public:
  // OnAnswers is a static function and finds its object through current_, so only one LibraryWatch
  // may exist at a time.
  LibraryWatch() : h_(ADDPOpen(ADDP_MAGIC_DAZO)) { current_ = this; }
  ~LibraryWatch() override {
    // Closed in the destructor's body, while the mutex and the condition variable that the
    // callback uses still exist.
    if (h_) ADDPClose(h_);
    current_ = nullptr;
  }
  bool Open() const { return h_ != nullptr; }

  bool StartRound(std::string* error) override {
    // 0 means the search has started. On any other result the library's message is fetched from
    // the same handle.
    if (ADDPStartAsyncSearchCallback(h_, OnAnswers, 0) == 0) return true;
    char message[256] = {};
    ADDPGetLastErrorMessage(h_, message, sizeof message);
    *error = "the search failed: " + PlainText(message);
    return false;
  }
  void EndRound() override { ADDPStopSearch(h_); }
  std::vector<ADDPDeviceInfo> TakeAnswers() override {
    std::vector<ADDPDeviceInfo> out;
    ADDPDeviceInfo chunk[64];
    // Takes the results in chunks of 64 until a call brings none or fails: 150 waiting answers
    // come as 64, 64 and 22, and the next call ends the loop.
    for (int32_t n; (n = ADDPGetSearchResults(h_, chunk, 64)) > 0;) out.insert(out.end(), chunk, chunk + n);
    return out;
  }
  HostAddresses HostAddressesNow() override {
    HostAddresses now;
    // Read into a local first, so that a failed read leaves the addresses of the last good one in
    // last_.
    if (ReadHostAddresses(&now)) last_ = now;
    return last_;
  }

  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() override { return std::chrono::system_clock::now(); }
  // True means only that the watch goes on, not that until has been reached: with until 3 s away
  // and no answers it returns after 100 ms, so the caller has to check the time and call again.
  bool WaitUntil(std::chrono::steady_clock::time_point until) override {
    // A slice at most, so that Ctrl-C is seen on Windows too.
    const auto slice = std::min(until, Now() + std::chrono::milliseconds(100));
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so an answer that came between two calls is not
    // missed: answers_ is still set and the wait returns at once.
    wake_.wait_until(lock, slice, [this] { return answers_ || g_stop.load(); });
    answers_ = false;
    return !g_stop.load();
  }
  // g_stop is set without the mutex. Taking it here means the waiter has either not yet tested its
  // condition, and will see the flag, or is already asleep and gets the notification; without the
  // lock the notification could fall between the two.
  void Wake() {
    const std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }

 private:
  static void ADDP_CALL OnAnswers(ADDPHandle, uint32_t) {
    if (LibraryWatch* self = current_) {
      const std::lock_guard<std::mutex> lock(self->mutex_);
      self->answers_ = true;
      self->wake_.notify_all();
    }
  }
  // Atomic because the callback may read it on another thread than the one that constructs or
  // destroys the object.
  static inline std::atomic<LibraryWatch*> current_{nullptr};

  ADDPHandle h_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool answers_ = false;
  HostAddresses last_;
};

// The lines of the diagnosis discover prints when nothing answers.
std::vector<std::string> NoAnswerLines(std::chrono::milliseconds within) {
  InterfaceList entries;
  const bool read = addp::platform::ListInterfaces(&entries);
  std::vector<std::string> lines = {"addp: no device answered within " + std::to_string(within.count()) + " ms"};
  addpsettings::PortRange ports;
  addp::GetReceivePorts(&ports.first, &ports.last);
  const std::string text = NoAnswerDiagnosis(entries, read, ThisSystemsFirewallFix(ports));
  // Splits at line ends, since the table counts rows and needs one entry a line. "a\nb\n" gives
  // "a" and "b" with no empty entry after them; an empty line in the middle stays.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// One JSON line a shown event, flushed at once; the diagnosis on standard
// error after a first round that nobody answered.
class JsonLines : public WatchSink {
 public:
  JsonLines(const DeviceFilter& filter, std::chrono::milliseconds interval) : filter_(filter), interval_(interval) {}
  void Events(const std::vector<WatchEvent>& events, const DevicePicture&) override {
    for (const WatchEvent& e : events)
      if (FilterShows(filter_, e)) std::printf("%s\n", WatchEventJson(e).c_str());
    std::fflush(stdout);
  }
  void RoundEnded(int round, const DevicePicture&, bool nothingYet) override {
    // Said once at most: later rounds without an answer print nothing, and neither does a first
    // round in which a device answered.
    if (round != 1 || !nothingYet) return;
    for (const std::string& line : NoAnswerLines(interval_)) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }

 private:
  DeviceFilter filter_;
  std::chrono::milliseconds interval_;
};

// The table, drawn again in place after every event and round: new rows
// bold and marked +, changed ones bold and marked *, gone ones dim.
class TerminalTable : public WatchSink {
 public:
  TerminalTable(const DeviceFilter& filter, std::chrono::milliseconds interval, WatchClock& clock)
      : filter_(filter), interval_(interval), clock_(clock) {}
  ~TerminalTable() override { std::fflush(stdout); }

  // A burst of answers (a whole network answering one round) is drawn a
  // few times a second, not once an answer.
  void Events(const std::vector<WatchEvent>&, const DevicePicture& picture) override {
    // As soon as any device is known, even one that is gone by now, the diagnosis that nobody
    // answers no longer holds.
    if (!picture.Entries().empty()) notes_.clear();
    // When the last drawing is less than kRedrawGap old, the flag keeps the change for later. With
    // a drawing at 0 ms, events at 50 and 120 ms only set it, and the first Idle from 200 ms on
    // draws both at once.
    dirty_ = true;
    if (clock_.Now() - drawnAt_ >= kRedrawGap) Draw(picture);
  }
  void Idle(const DevicePicture& picture) override {
    if (dirty_ && clock_.Now() - drawnAt_ >= kRedrawGap) Draw(picture);
  }
  void RoundEnded(int round, const DevicePicture& picture, bool nothingYet) override {
    round_ = round;
    if (nothingYet && round == 1) notes_ = NoAnswerLines(interval_);
    // Drawn whatever the gap and even without events, so that marks and gone rows, which depend on
    // the time, are brought up to date at each round's end.
    Draw(picture);
  }

 private:
  static constexpr std::chrono::milliseconds kRedrawGap{200};

  void Draw(const DevicePicture& picture) {
    dirty_ = false;
    drawnAt_ = clock_.Now();
    size_t columns = 80, rows = 24;
    TerminalSize(&columns, &rows);
    const size_t present = picture.PresentCount(), all = picture.Entries().size();
    std::string status = "addp watch: every " + std::to_string(interval_.count() / 1000) + " s, round " +
                         std::to_string(round_ + 1) + ", " + std::to_string(present) +
                         (present == 1 ? " device" : " devices");
    if (all > present) status += " (" + std::to_string(all - present) + " gone)";
    status += "; Ctrl-C ends";
    std::vector<WatchFrameLine> frame = WatchFrame(picture, filter_, clock_.WallNow(), status, notes_);
    // Every line ends with a line feed, which leaves the cursor one row below the frame. A frame
    // as tall as the terminal would scroll its first line away, where moving the cursor up cannot
    // reach it.
    const size_t room = rows > 1 ? rows - 1 : 1;
    if (frame.size() > room) {
      // The notice takes a row itself, hence the + 1. With 24 rows, room is 23; a frame of 30
      // lines keeps 22 and the notice says 8 more, 23 lines in all.
      const size_t cut = frame.size() - room + 1;
      frame.resize(room - 1);
      frame.push_back({WatchFrameLine::Look::kPlain, "... " + std::to_string(cut) + " more lines"});
    }
    std::string out;
    // Goes back to the first line of the last frame, then clears from there to the end of the
    // screen. Nothing is sent for 0, because terminals take a count of 0 as 1 and would move up a
    // row.
    if (drawn_ > 0) out += "\x1b[" + std::to_string(drawn_) + "A";
    out += "\r\x1b[J";
    for (const WatchFrameLine& line : frame) {
      // One column stays free so that no line wraps; a wrapped line would fill two rows and make
      // drawn_ too small. The text is cut before the bold and dim codes are added, so these
      // neither count as width nor get cut.
      const std::string_view text = FitToWidth(line.text, columns > 1 ? columns - 1 : 1);
      switch (line.look) {
        case WatchFrameLine::Look::kPlain: out.append(text); break;
        case WatchFrameLine::Look::kNew:
        case WatchFrameLine::Look::kChanged: out += "\x1b[1m" + std::string(text) + "\x1b[0m"; break;
        case WatchFrameLine::Look::kGone: out += "\x1b[2m" + std::string(text) + "\x1b[0m"; break;
      }
      out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    drawn_ = frame.size();
  }

  DeviceFilter filter_;
  std::chrono::milliseconds interval_;
  WatchClock& clock_;
  std::vector<std::string> notes_;
  size_t drawn_ = 0;
  // Rounds that have ended. The status line shows the one now running, so 0 is drawn as round 1.
  int round_ = 0;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point drawnAt_{};
};

}  // namespace

int RunWatch(int argc, char** argv) {
  static const option kLong[] = {{"json", no_argument, nullptr, 'j'},
                                 {"interval", required_argument, nullptr, 'n'},
                                 {"mac", required_argument, nullptr, kOptionMac},
                                 {"subnet", required_argument, nullptr, kOptionSubnet},
                                 {"product", required_argument, nullptr, kOptionProduct},
                                 {"problems", no_argument, nullptr, kOptionProblems},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  bool json = false;
  int intervalSeconds = kDefaultIntervalSeconds;
  DeviceFilter filter;
  // getopt's own messages are off, and the ':' that opens the short options makes it return ':'
  // for a missing value, apart from an unknown option. optind 0 makes glibc's getopt start afresh
  // after an earlier scan in the process.
  opterr = 0;
  optind = 0;
  for (int c; (c = getopt_long(argc, argv, ":jh", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'h': std::printf("%s", kWatchHelp); return kExitOk;
      case 'j': json = true; break;
      case 'n': {
        const std::string_view s(optarg);
        int v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The whole text must be a number: "5s" stops before the end, "" and "+5" do not parse,
        // and 0 and 3601 are out of range.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 1 || v > 3600)
          return Usage("--interval needs a number of seconds from 1 to 3600, not \"" + PlainText(optarg) + "\"");
        intervalSeconds = v;
        break;
      }
      case kOptionMac:
      case kOptionSubnet:
      case kOptionProduct:
      case kOptionProblems: {
        std::string error;
        if (!AddFilterOption(c, optarg, &filter, &error)) return Usage(error);
        break;
      }
      case ':': return Usage(std::string("option ") + PlainText(argv[optind - 1]) + " needs a value");
      default: {
        const std::string_view arg = argv[optind - 1];
        // Also reached by a known option given a value it does not take: --json=1 is reported as
        // --json, without the part from '=' on.
        if (arg.substr(0, 2) == "--")
          return Usage("unknown option or value " + PlainText(arg.substr(0, arg.find('='))));
        return Usage(std::string("unknown option -") + (optopt > 32 && optopt < 127 ? static_cast<char>(optopt) : '?'));
      }
    }
  }
  // getopt_long moves operands behind the options, so whatever is left from optind on is an
  // operand, wherever it stood.
  if (optind < argc) return Usage("watch takes no operand");
  const std::chrono::milliseconds interval(intervalSeconds * 1000);

  g_stop.store(false);
  // Declared before signals and so destroyed after it: the signal thread, which calls
  // library.Wake(), has been joined by the time library goes.
  LibraryWatch library;
  // Signals first: the library's search threads inherit their mask.
  StopOnSignals signals([&library] { library.Wake(); });
  if (!library.Open()) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  std::string error;
  int status;
  // JSON lines are also the choice without --json when the output is not a terminal. Each sink
  // lives in its own branch, so the table's last flush comes before an error message.
  if (!json && TerminalOutput()) {
    TerminalTable table(filter, interval, library);
    status = RunWatchLoop(library, library, table, interval, &error);
  } else {
    JsonLines lines(filter, interval);
    status = RunWatchLoop(library, library, lines, interval, &error);
  }
  if (status != kExitOk) std::fprintf(stderr, "addp: %s\n", error.c_str());
  return status;
}

}  // namespace addpcli
