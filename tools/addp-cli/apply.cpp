#include "apply.h"

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "cli_support.h"
#include "plan_checks.h"
#include "secure_wipe.h"

namespace addpcli {

const char kApplyHelp[] =
    "usage: addp apply [-n | --dry-run] [-j | --json] [--jobs=N] [--password-stdin]\n"
    "                  [--allow-conflict=LINE[,LINE...]] [-t N | --timeout-ms=N]\n"
    "                  [-i N | --idle-ms=N] PLAN\n"
    "Configures every device of the plan file PLAN, one line a device:\n"
    "MAC,IP,MASK,GATEWAY for a fixed address or MAC,dhcp (a header line, #\n"
    "comments, quoted fields, CRLF and a byte-order mark are read; further\n"
    "columns are ignored; 'addp discover --csv' writes this form).\n"
    "Checked before anything is sent (exit 5, each line named): the form of\n"
    "every line; 0.0.0.0, broadcast, loopback and multicast addresses, the\n"
    "ADDP group, a zero mask; the subnet's network and broadcast address, the\n"
    "line's own gateway, this host's addresses, an address two lines give;\n"
    "after the search, an address another device holds unless the plan moves\n"
    "it away. --allow-conflict=LINE sends those of the second kind on purpose.\n"
    "After one search (--timeout-ms, default 5000; --idle-ms, default 1000),\n"
    "a device the search missed is asked for by its MAC up to 4 times; each\n"
    "device not yet as its line asks gets the wizard's sequence: the settings\n"
    "command, 10 s of pauses, a reboot, up to 61 polls 1 s apart until it\n"
    "answers, and a check of what it answers. A command without a reply is\n"
    "sent again up to 3 times, 500 ms apart; a device that reads back its old\n"
    "settings runs the sequence once more. All devices at once, up to --jobs\n"
    "(default: the plan's lines, at most 1024), within the open-files limit.\n"
    "Outcomes: applied, unchanged, not found, refused, no answer after reboot,\n"
    "read back different, failed, interrupted, not started; the report names\n"
    "what stayed unconfirmed. --dry-run sends nothing but the searches and\n"
    "shows what would change; --json prints the report as one document. The\n"
    "password is read once, as for set-network.\n"
    "Exit status: 0 every line applied or unchanged, 1 local error, 2 usage\n"
    "error, 5 the plan has errors or conflicts, 6 a line ended otherwise (dry\n"
    "run: a device was not found), 130 interrupted (Ctrl-C, SIGTERM, SIGHUP,\n"
    "SIGPIPE: no new device starts, the ones in flight are rebooted and waited\n"
    "for; a second one stops them at their next wait).\n";

namespace {

constexpr unsigned kMaxJobs = 1024;
constexpr size_t kMaxThreads = 256;
constexpr size_t kMaxPlanBytes = 16u << 20;

bool IsTerminal(FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// Bounds the ADDP calls in flight, so that their descriptors (the handle's
// own, a socket per interface for the search of the device, the command's
// socket) stay within what the process may open.
class CallSlots {
 public:
  explicit CallSlots(size_t slots) : free_(std::max<size_t>(slots, 1)) {}
  void Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  size_t free_;
};

// "too many open files (the limit is N; see ulimit -n)" when the process
// cannot open the few descriptors of one ADDP call now, else empty: what a local failure of
// the library then comes from, so that the user learns what to raise.
std::string TooManyOpenFiles() {
#if !defined(_WIN32)
  // As many as one ADDP call holds at once (its handle, the interface
  // table, a socket or two): the library has closed its own by now.
  int probes[4] = {-1, -1, -1, -1};
  int why = 0;
  for (int& probe : probes) {
    probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
      why = errno;
      break;
    }
  }
  for (int probe : probes)
    if (probe >= 0) close(probe);
  if (why == EMFILE || why == ENFILE) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return "too many open files (the limit is " + std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) +
           "; see ulimit -n)";
  }
#endif
  return {};
}

std::string WhyNoHandle() {
  const std::string files = TooManyOpenFiles();
  return files.empty() ? "cannot open an ADDP handle" : "cannot open an ADDP handle: " + files;
}

// A device link that opens an ADDP handle for each call and closes it after,
// within the call slots: a device that pauses holds no descriptor.
class HandleLink : public DeviceLink {
 public:
  explicit HandleLink(CallSlots& slots) : slots_(slots) {}
  int32_t SetNetwork(const MacAddress& mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                     const char* password) override {
    return Call([&](ADDPHandle h) { return ADDPSetNetwork(h, &mac, ip, mask, gateway, password); });
  }
  int32_t SetDhcp(const MacAddress& mac, const char* password) override {
    return Call([&](ADDPHandle h) { return ADDPSetDHCP(h, &mac, 1, password); });
  }
  int32_t Reboot(const MacAddress& mac, const char* password) override {
    return Call([&](ADDPHandle h) { return ADDPRebootDevice(h, &mac, password); });
  }
  int32_t GetDeviceInfo(const MacAddress& mac, ADDPDeviceInfo* info) override {
    return Call([&](ADDPHandle h) { return ADDPGetDeviceInfo(h, &mac, info); });
  }
  int32_t LastError() override { return lastError_; }
  std::string LastErrorMessage() override { return lastMessage_; }

 private:
  int32_t Call(const std::function<int32_t(ADDPHandle)>& call) {
    slots_.Acquire();
    const ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    if (!h) {
      lastError_ = -1;
      lastMessage_ = WhyNoHandle();
      slots_.Release();
      return -1;
    }
    const int32_t result = call(h);
    lastError_ = ADDPGetLastError(h);
    char message[256] = {};
    if (ADDPGetLastErrorMessage(h, message, sizeof message) != 0) message[0] = '\0';
    lastMessage_ = message;
    if (result == -1 && lastError_ == 0) {
      // A local failure: a socket that could not be had may be the limit.
      if (std::string files = TooManyOpenFiles(); !files.empty()) {
        lastError_ = -1;
        lastMessage_ = std::move(files);
      }
    }
    ADDPClose(h);
    slots_.Release();
    return result;
  }

  CallSlots& slots_;
  int32_t lastError_ = 0;
  std::string lastMessage_;
};

// The descriptors the process may have: the soft limit raised to the hard
// one where that is allowed. How many ADDP calls may then run at once:
// each needs the handle's descriptor, the interface table's, a socket per
// interface and the command's socket; a reserve stays for the rest.
size_t CallSlotsForDescriptorLimit() {
#if defined(_WIN32)
  return 256;
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (raised.rlim_cur == RLIM_INFINITY || raised.rlim_cur > (1u << 20)) raised.rlim_cur = 1u << 20;
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  std::vector<HostAddress> host = ListHostAddresses();
  const size_t perCall = 3 + std::max<size_t>(host.size(), 1);
  const size_t reserve = 48;
  const size_t have = limit.rlim_cur == RLIM_INFINITY ? (1u << 20) : static_cast<size_t>(limit.rlim_cur);
  return have > reserve + perCall ? (have - reserve) / perCall : 1;
#endif
}

// SIGINT, SIGTERM, SIGHUP (the terminal or the ssh session went away) and
// SIGPIPE (the reader of standard output went away) raise the stop request
// while the run goes on, and onSignal is told at once (on the signal
// thread) with the new level. On POSIX systems they are blocked in every
// thread and taken by a thread of their own with sigtimedwait, so no ADDP
// call of a device is interrupted. A SIGPIPE that a write of this process
// raised stays with the writing thread (its write fails with EPIPE, which
// the report notices); the blocked mask stays until Release, after the
// report, and a pending SIGPIPE is dropped then.
class StopSignals {
 public:
  using OnSignal = std::function<void(int level, int signal)>;
  StopSignals(StopRequest* stop, OnSignal onSignal) : stop_(stop), onSignal_(std::move(onSignal)) {
#if defined(_WIN32)
    current_ = this;
    previousInt_ = std::signal(SIGINT, OnWindowsSignal);
    previousTerm_ = std::signal(SIGTERM, OnWindowsSignal);
#else
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    thread_ = std::thread([this, set] {
      const timespec slice{0, 100'000'000};
      while (!done_.load()) {
        const int signal = sigtimedwait(&set, nullptr, &slice);
        if (signal > 0) {
          const int level = stop_->level.fetch_add(1) + 1;
          if (onSignal_) onSignal_(level, signal);
        }
      }
    });
#endif
  }
  ~StopSignals() { Release(); }
  // Stops taking signals and gives the thread its old mask back.
  void Release() {
    if (released_) return;
    released_ = true;
#if defined(_WIN32)
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
    current_ = nullptr;
#else
    done_.store(true);
    thread_.join();
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  StopRequest* stop_;
  OnSignal onSignal_;
  bool released_ = false;
#if defined(_WIN32)
  static void OnWindowsSignal(int signal) {
    if (current_) current_->stop_->level.fetch_add(1);
    std::signal(signal, OnWindowsSignal);  // the C run time resets it
  }
  static inline StopSignals* current_ = nullptr;
  void (*previousInt_)(int) = nullptr;
  void (*previousTerm_)(int) = nullptr;
#else
  std::atomic<bool> done_{false};
  sigset_t saved_{};
  std::thread thread_;
#endif
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "interrupted";
    case SIGTERM: return "terminated";
#if !defined(_WIN32)
    case SIGHUP: return "hung up";
    case SIGPIPE: return "standard output closed";
#endif
  }
  return "stopped";
}

// The progress line on a terminal: in flight, done, failed; redrawn every
// 200 ms until stopped, and wiped before each report line is printed.
class ProgressLine {
 public:
  ProgressLine(FILE* err, const Progress& progress, size_t total, std::mutex& output)
      : err_(err), progress_(progress), total_(total), output_(output) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      // Each time 200 ms pass without done_, the wait returns false and the line is drawn; once
      // done_ is set it returns true and the loop ends. The thread takes output_ while holding
      // wakeMutex_, so nobody may wait for wakeMutex_ with output_ held.
      while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; })) {
        std::lock_guard<std::mutex> out(output_);
        Draw();
      }
    });
  }
  ~ProgressLine() {
    {
      std::lock_guard<std::mutex> lock(wakeMutex_);
      // Set under the mutex, so the change cannot slip in between the thread's test of done_ and
      // its going to sleep, where the notification would be lost.
      done_ = true;
    }
    wake_.notify_all();
    // The output mutex must not be held here, or a thread about to draw would wait for it and
    // never end. After the join nothing can redraw the line that Clear wipes.
    thread_.join();
    std::lock_guard<std::mutex> out(output_);
    Clear();
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Called with the output mutex held.
  void Clear() {
    if (width_ > 0) std::fprintf(err_, "\r%*s\r", width_, "");
    std::fflush(err_);
    width_ = 0;
    shown_.clear();
  }

 private:
  void Draw() {
    char text[128];
    const int n = std::snprintf(text, sizeof text, "%zu in flight, %zu of %zu done, %zu failed",
                                progress_.inFlight.load(), progress_.done.load(), total_, progress_.failed.load());
    if (width_ > 0 && shown_ == text) return;  // nothing new
    shown_ = text;
    // A shorter text is padded to the widest one since the last wipe: after "10 in flight, 0 of 20
    // done, 0 failed" with 36 characters, "9 in flight, 1 of 20 done, 0 failed" has 35 and gets
    // one blank.
    std::fprintf(err_, "\r%s%*s", text, width_ > n ? width_ - n : 0, "");
    std::fflush(err_);
    width_ = std::max(width_, n);
  }

  FILE* err_;
  const Progress& progress_;
  size_t total_;
  std::mutex& output_;
  int width_ = 0;
  std::string shown_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

struct ApplyOptions {
  bool dryRun = false, json = false, passwordStdin = false;
  unsigned jobs = 0;  // 0: as many as the plan has lines, up to kMaxJobs
  std::set<size_t> allowConflict;
  uint32_t totalMs = 5000, idleMs = 1000;
  std::string plan;
};

// Takes a whole decimal number in the range or nothing: "12x" fails because reading stops at the
// x, "-1" and " 5" because from_chars accepts no sign or blank for an unsigned type, and
// 4294967296 because it overflows. *out is written only on success.
bool ParseNumber(const char* text, uint32_t min, uint32_t max, uint32_t* out) {
  const std::string_view s(text);
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  *out = v;
  return true;
}

int Usage(FILE* err, const std::string& message) {
  std::fprintf(err, "addp: %s\nTry 'addp apply --help' for more information.\n", message.c_str());
  return kExitUsage;
}

// -1 to go on, else the status to exit with.
int ParseApplyOptions(int argc, char** argv, FILE* out, FILE* err, ApplyOptions* options) {
  static const option kLong[] = {{"dry-run", no_argument, nullptr, 'n'},
                                 {"json", no_argument, nullptr, 'j'},
                                 {"jobs", required_argument, nullptr, 'J'},
                                 {"password-stdin", no_argument, nullptr, 'p'},
                                 {"timeout-ms", required_argument, nullptr, 't'},
                                 {"idle-ms", required_argument, nullptr, 'i'},
                                 {"allow-conflict", required_argument, nullptr, 'A'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  optind = 0;
  for (int c; (c = getopt_long(argc, argv, ":njt:i:h", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'h': std::fprintf(out, "%s", kApplyHelp); return kExitOk;
      case 'n': options->dryRun = true; break;
      case 'j': options->json = true; break;
      case 'p': options->passwordStdin = true; break;
      case 'J': {
        uint32_t jobs = 0;
        if (!ParseNumber(optarg, 1, kMaxJobs, &jobs))
          return Usage(err, "--jobs needs a number from 1 to " + std::to_string(kMaxJobs) + ", not \"" +
                                PlainText(optarg) + "\"");
        options->jobs = jobs;
        break;
      }
      case 'A':
        if (!ParseLineList(optarg, &options->allowConflict))
          return Usage(err, "--allow-conflict needs line numbers like 7 or 7,12, not \"" + PlainText(optarg) + "\"");
        break;
      case 't':
      case 'i':
        if (!ParseNumber(optarg, 1, UINT32_MAX, c == 't' ? &options->totalMs : &options->idleMs))
          return Usage(err, std::string(c == 't' ? "--timeout-ms" : "--idle-ms") +
                                " needs a number of milliseconds above 0, not \"" + PlainText(optarg) + "\"");
        break;
      case ':': return Usage(err, std::string("option ") + PlainText(argv[optind - 1]) + " needs a value");
      default: {
        const std::string_view arg = argv[optind - 1];
        if (arg.substr(0, 2) == "--")
          return Usage(err, "unknown option or value " + PlainText(arg.substr(0, arg.find('='))));
        return Usage(err, std::string("unknown option -") + (std::isprint(optopt) ? static_cast<char>(optopt) : '?'));
      }
    }
  }
  if (argc - optind != 1) return Usage(err, optind >= argc ? "apply needs a plan file" : "apply takes one plan file");
  options->plan = argv[optind];
  return -1;
}

// The whole file, or nullopt after a message.
std::optional<std::string> ReadPlanFile(const std::string& path, FILE* err) {
  // Binary mode, so CRLF and a byte-order mark reach ParsePlan unchanged.
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    std::fprintf(err, "addp: cannot read the plan %s: %s\n", PlainText(path).c_str(), std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, n);
    if (text.size() > kMaxPlanBytes) {
      std::fclose(file);
      std::fprintf(err, "addp: the plan %s is larger than %zu bytes\n", PlainText(path).c_str(), kMaxPlanBytes);
      return std::nullopt;
    }
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart and has to be asked
  // before the file is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(err, "addp: cannot read the plan %s\n", PlainText(path).c_str());
    return std::nullopt;
  }
  return text;
}

}  // namespace

namespace {

// Prints the conflicts: the ones a line's --allow-conflict lets through as
// warnings, the others as errors (each once: those of lines already told).
// Returns the number of errors.
size_t ReportConflicts(const std::vector<Conflict>& conflicts, const std::set<size_t>& allowed, const std::string& plan,
                       std::set<std::string>* told, FILE* err) {
  size_t errors = 0;
  for (const Conflict& c : conflicts) {
    const std::string text = FormatPlanError(plan, {c.lineNumber, c.message});
    if (!told->insert(text).second) continue;
    if (!c.fixed && allowed.count(c.lineNumber)) {
      std::fprintf(err, "addp: warning: %s (sent all the same: --allow-conflict)\n", text.c_str());
    } else {
      std::fprintf(err, "addp: %s\n", text.c_str());
      ++errors;
    }
  }
  return errors;
}

int RefusePlan(size_t errors, FILE* err) {
  std::fprintf(err, "addp: the plan has %zu error%s: nothing was sent\n", errors, errors == 1 ? "" : "s");
  return kExitPlanError;
}

// Writes the report's lines in plan order as the lines end: a line is
// printed once every line before it has ended. When standard output fails
// (a closed pipe, a terminal that went away) the run is asked to stop and
// the whole report goes to standard error at the end instead.
class OrderedReport {
 public:
  OrderedReport(const std::vector<PlanLine>& lines, FILE* out) : lines_(lines), out_(out), ended_(lines.size()) {}
  // With the output mutex held.
  void Ended(size_t index, const DeviceResult& r) {
    ended_[index] = r;
    while (next_ < ended_.size() && ended_[next_]) {
      Print(ReportLine(*ended_[next_], &lines_[next_]));
      ++next_;
    }
  }
  void Print(const std::string& line) {
    if (gone_) return;
    if (std::fprintf(out_, "%s\n", line.c_str()) < 0 || std::fflush(out_) != 0) gone_ = true;
  }
  bool Gone() const { return gone_; }

 private:
  const std::vector<PlanLine>& lines_;
  FILE* out_;
  std::vector<std::optional<DeviceResult>> ended_;
  size_t next_ = 0;
  bool gone_ = false;
};

}  // namespace

int RunApply(int argc, char** argv, const ApplyEnvironment& env) {
  FILE* const out = env.out;
  FILE* const err = env.err;
  ApplyOptions options;
  if (const int status = ParseApplyOptions(argc, argv, out, err, &options); status >= 0) return status;

  const auto text = ReadPlanFile(options.plan, err);
  if (!text) return kExitLocalError;
  const Plan plan = ParsePlan(*text);
  if (!plan.errors.empty()) {
    for (const PlanError& e : plan.errors) std::fprintf(err, "addp: %s\n", FormatPlanError(options.plan, e).c_str());
    return RefusePlan(plan.errors.size(), err);
  }
  // The checks that need no search: addresses no device may have, and the
  // host's own.
  const std::vector<HostAddress> host = ListHostAddresses();
  std::set<std::string> told;
  if (const size_t errors =
          ReportConflicts(CheckPlanConflicts(plan.lines, {}, host), options.allowConflict, options.plan, &told, err)) {
    std::fprintf(err, "addp: (the addresses other devices hold are checked once these are mended)\n");
    return RefusePlan(errors, err);
  }
  for (const std::string& warning : UnreachedSubnets(plan.lines, host))
    std::fprintf(err, "addp: warning: %s\n", warning.c_str());

  // The password before anything goes out, so that a missing one stops here.
  char password[ADDP_MAX_PASSWORD + 2] = {};
  struct WipeOnExit {
    char* p;
    size_t n;
    ~WipeOnExit() { addpsupport::SecureWipe(p, n); }
  } wipe{password, sizeof password};
  if (!options.dryRun && !env.readPassword(options.passwordStdin, password, sizeof password)) return kExitLocalError;

  SystemClock systemClock;
  Clock& clock = env.clock ? *env.clock : systemClock;
  const Millis start = clock.Now();

  // Ctrl-C from here on ends with the report (during the search: every
  // line not started).
  StopRequest signalStop;
  StopRequest& stop = env.stop ? *env.stop : signalStop;
  std::mutex output;
  Progress progress;
  std::optional<StopSignals> signals;
  const auto onSignal = [&](int level, int signal) {
    std::lock_guard<std::mutex> lock(output);
    if (level == 1) {
      std::fprintf(err,
                   "\naddp: %s: no new device starts; the %zu in flight go on to the end of their sequence "
                   "(rebooted and waited for), then the report follows. A second Ctrl-C stops them at their next "
                   "wait, which may leave settings sent and not rebooted.\n",
                   SignalName(signal), progress.inFlight.load());
    } else if (level == 2) {
      std::fprintf(err, "\naddp: %s again: the devices in flight stop at their next wait\n", SignalName(signal));
    }
    std::fflush(err);
  };
  if (!env.stop && !options.dryRun) signals.emplace(&stop, onSignal);

  DeviceMap found;
  {
    const ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    if (!h) {
      std::fprintf(err, "addp: %s\n", WhyNoHandle().c_str());
      return kExitLocalError;
    }
    // A search whose request could not go out (a full send buffer, a
    // firewall's drop on this host) is repeated as an unsent command is.
    int32_t n = -1;
    char message[256] = {};
    for (int attempt = 0;; ++attempt) {
      n = ADDPStartSyncSearchEx(h, std::min(options.idleMs, options.totalMs), options.totalMs);
      if (n >= 0) break;
      ADDPGetLastErrorMessage(h, message, sizeof message);
      if (attempt >= env.timing.commandRepeats || std::strcmp(message, "The request could not be sent") != 0 ||
          stop.level.load() > 0 || !clock.Sleep(env.timing.repeatPause, stop))
        break;
    }
    if (n < 0) {
      ADDPClose(h);
      const std::string files = TooManyOpenFiles();
      std::fprintf(err, "addp: the search failed: %s\n", files.empty() ? PlainText(message).c_str() : files.c_str());
      return kExitLocalError;
    }
    ADDPDeviceInfo chunk[64];
    for (int32_t got; (got = ADDPGetSearchResults(h, chunk, 64)) > 0;)
      for (int32_t k = 0; k < got; ++k)
        found.emplace(FormatMac(chunk[k].macAddress), chunk[k]);  // the first answer counts
    ADDPClose(h);
  }
  // The checks against what the search found: addresses other devices hold.
  if (const size_t errors =
          ReportConflicts(CheckPlanConflicts(plan.lines, found, host), options.allowConflict, options.plan, &told, err))
    return RefusePlan(errors, err);

  // The ADDP calls in flight within the descriptors; as many threads, at
  // most kMaxThreads, take turns on the devices between their pauses.
  const size_t callSlots = CallSlotsForDescriptorLimit();
  CallSlots slots(callSlots);
  const Rediscover rediscover = [&](const MacAddress& mac, ADDPDeviceInfo* info) {
    HandleLink link(slots);
    return link.GetDeviceInfo(mac, info) == 0;
  };
  const unsigned jobs =
      options.jobs ? options.jobs : static_cast<unsigned>(std::min<size_t>(plan.lines.size(), kMaxJobs));

  if (options.dryRun) {
    // Read-only: the devices the search missed are asked for by MAC too.
    const std::vector<DeviceResult> results = DryRun(plan.lines, found, jobs, rediscover, clock, env.timing);
    if (options.json) {
      std::fprintf(out, "%s", JsonReport(plan.lines, results, clock.Now() - start, true, false).c_str());
    } else {
      for (size_t i = 0; i < results.size(); ++i)
        std::fprintf(out, "%s\n", DryRunLine(results[i], plan.lines[i]).c_str());
      std::fprintf(out, "%s\n", Summary(results, clock.Now() - start, true).c_str());
    }
    const bool allFound = std::none_of(results.begin(), results.end(),
                                       [](const DeviceResult& r) { return r.outcome == Outcome::kNotFound; });
    return allFound ? kExitOk : static_cast<int>(kExitNotAllDone);
  }
  std::optional<ProgressLine> progressLine;
  if (IsTerminal(err)) progressLine.emplace(err, progress, plan.lines.size(), output);
  OrderedReport report(plan.lines, out);
  std::map<size_t, size_t> indexOfLine;
  for (size_t i = 0; i < plan.lines.size(); ++i) indexOfLine[plan.lines[i].lineNumber] = i;
  char heading[96];
  std::snprintf(heading, sizeof heading, "%-17s  %-22s  %7s  %s", "MAC address", "outcome", "time",
                "line; before -> after; particulars");
  const auto outputGone = [&] {
    // Called with the output mutex held: stop as for a signal, once.
    int expected = 0;
    if (stop.level.compare_exchange_strong(expected, 1)) {
      std::fprintf(err,
                   "\naddp: standard output closed: no new device starts; the devices in flight go on to the end "
                   "of their sequence; the report follows here\n");
      std::fflush(err);
    }
  };
  if (!options.json) {
    std::lock_guard<std::mutex> lock(output);
    report.Print(heading);
    if (report.Gone()) outputGone();
  }
  const auto onDone = [&](const DeviceResult& r) {
    std::lock_guard<std::mutex> lock(output);
    if (options.json) return;
    if (progressLine) progressLine->Clear();
    const bool wasGone = report.Gone();
    report.Ended(indexOfLine[r.lineNumber], r);
    if (report.Gone() && !wasGone) outputGone();
  };
  const auto makeLink = [&slots]() -> std::unique_ptr<DeviceLink> { return std::make_unique<HandleLink>(slots); };
  const std::vector<DeviceResult> results =
      RunPlan(plan.lines, found, password, jobs, makeLink, clock, stop, env.timing, &progress, onDone, rediscover,
              static_cast<unsigned>(std::min<size_t>(callSlots, kMaxThreads)));
  addpsupport::SecureWipe(password, sizeof password);
  progressLine.reset();

  const bool interrupted = stop.level.load() > 0;
  const Millis elapsed = clock.Now() - start;
  const std::string summary = Summary(results, elapsed, false) + (interrupted ? " (interrupted)" : "");
  bool written = false;
  if (options.json) {
    const std::string json = JsonReport(plan.lines, results, elapsed, false, interrupted);
    written = std::fprintf(out, "%s", json.c_str()) >= 0 && std::fflush(out) == 0;
    if (!written) std::fprintf(err, "%s", json.c_str());
  } else {
    if (!report.Gone()) report.Print(summary);
    written = !report.Gone();
    if (!written) {
      // Standard output went away: the whole report here instead.
      std::fprintf(err, "%s\n", heading);
      for (size_t i = 0; i < results.size(); ++i)
        std::fprintf(err, "%s\n", ReportLine(results[i], &plan.lines[i]).c_str());
      std::fprintf(err, "%s\n", summary.c_str());
    }
  }
  std::fflush(err);
#if !defined(_WIN32)
  // What stays in the buffer of a standard output that is gone must not
  // kill the process with SIGPIPE at its exit, after the report.
  if (!written) std::signal(SIGPIPE, SIG_IGN);
#endif
  if (signals) signals->Release();
  if (interrupted) return kExitInterrupted;
  const bool allDone =
      std::all_of(results.begin(), results.end(), [](const DeviceResult& r) { return Succeeded(r.outcome); });
  return allDone ? kExitOk : static_cast<int>(kExitNotAllDone);
}

}  // namespace addpcli
