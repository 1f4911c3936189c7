/*
 * Carries one apply command from its arguments to its exit status. Options, plan file and password
 * are dealt with before the first ADDP call, so an error in any of them returns with nothing sent.
 * A single search then fills a map from MAC text to device; a dry run compares the plan with it
 * and ends, while a real run passes both to RunPlan together with a stop request, a progress
 * record and callbacks for links and finished lines. The signal and progress helpers run beside
 * RunPlan, share that state with it, and are ended before the closing report.
 */
#include "apply.h"

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "cli_support.h"
#include "secure_wipe.h"

namespace addpcli {

// The numbers are typed out here: 64 repeats kDefaultJobs, 5000 and 1000 the defaults in
// ApplyOptions. A change there needs one in this text.
const char kApplyHelp[] =
    "usage: addp apply [-n | --dry-run] [-j | --json] [--jobs=N] [--password-stdin]\n"
    "                  [-t N | --timeout-ms=N] [-i N | --idle-ms=N] PLAN\n"
    "Configures every device of the plan file PLAN, one line a device:\n"
    "MAC,IP,MASK,GATEWAY for a fixed address or MAC,dhcp (a header line, #\n"
    "comments, quoted fields, CRLF and a byte-order mark are read; further\n"
    "columns are ignored; 'addp discover --csv' writes this form). A plan with\n"
    "an error sends nothing. After one search (--timeout-ms, default 5000;\n"
    "--idle-ms, default 1000), each device not yet as its line asks gets the\n"
    "wizard's sequence: the settings command, 10 s of pauses, a reboot, up to\n"
    "61 polls 1 s apart until it answers, and a check of what it answers; up to\n"
    "--jobs devices at once (default 64). --dry-run sends nothing but the\n"
    "search and shows what would change; --json prints the report as one\n"
    "document. The password is read once, as for set-network.\n"
    "Exit status: 0 every line applied or unchanged, 1 local error, 2 usage\n"
    "error, 5 the plan has errors, 6 a line ended otherwise (dry run: a device\n"
    "was not found), 130 interrupted (Ctrl-C: no new device starts; twice:\n"
    "the devices in flight stop at their next wait).\n";

namespace {

constexpr unsigned kDefaultJobs = 64;
constexpr unsigned kMaxJobs = 1024;
constexpr size_t kMaxPlanBytes = 16u << 20;

bool IsTerminal(FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

// A device link on an ADDP handle of its own.
class HandleLink : public DeviceLink {
 public:
  explicit HandleLink(ADDPHandle h) : h_(h) {}
  ~HandleLink() override { ADDPClose(h_); }
  HandleLink(const HandleLink&) = delete;
  HandleLink& operator=(const HandleLink&) = delete;
  int32_t SetNetwork(const MacAddress& mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                     const char* password) override {
    return ADDPSetNetwork(h_, &mac, ip, mask, gateway, password);
  }
  int32_t SetDhcp(const MacAddress& mac, const char* password) override { return ADDPSetDHCP(h_, &mac, 1, password); }
  int32_t Reboot(const MacAddress& mac, const char* password) override { return ADDPRebootDevice(h_, &mac, password); }
  int32_t GetDeviceInfo(const MacAddress& mac, ADDPDeviceInfo* info) override {
    return ADDPGetDeviceInfo(h_, &mac, info);
  }
  int32_t LastError() override { return ADDPGetLastError(h_); }
  std::string LastErrorMessage() override {
    char message[256] = {};
    if (ADDPGetLastErrorMessage(h_, message, sizeof message) != 0) message[0] = '\0';
    return message;
  }

 private:
  ADDPHandle h_;
};

// SIGINT and SIGTERM raise the stop request while the run goes on. On
// POSIX systems both are blocked in every thread and taken by a thread of
// their own with sigtimedwait, so no ADDP call of a device is interrupted.
class StopSignals {
 public:
  explicit StopSignals(StopRequest* stop) : stop_(stop) {
#if defined(_WIN32)
    // A signal handler gets no object, so the target is put in a static pointer, and before the
    // handlers are installed. Only one StopSignals can be in use at a time.
    current_ = stop;
    previousInt_ = std::signal(SIGINT, OnSignal);
    previousTerm_ = std::signal(SIGTERM, OnSignal);
#else
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // New threads inherit the mask of their creator, so this has to come before the thread below
    // and before any that RunPlan starts. The old mask is kept for the destructor.
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
    thread_ = std::thread([this, set] {
      const timespec slice{0, 100'000'000};
      while (!done_.load()) {
        // The wait gives the signal's number, or -1 when 100 ms pass without one; then done_ is
        // looked at again, so the destructor waits only about that long. Each signal adds one, so
        // a second Ctrl-C makes the level 2, which the help text describes as stopping the devices
        // in flight.
        if (sigtimedwait(&set, nullptr, &slice) > 0) stop_->level.fetch_add(1);
      }
    });
#endif
  }
  ~StopSignals() {
#if defined(_WIN32)
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
    current_ = nullptr;
#else
    done_.store(true);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
#endif
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  StopRequest* stop_;
#if defined(_WIN32)
  static void OnSignal(int signal) {
    if (current_) current_->level.fetch_add(1);
    std::signal(signal, OnSignal);  // the C run time resets it
  }
  static inline StopRequest* current_ = nullptr;
  void (*previousInt_)(int) = nullptr;
  void (*previousTerm_)(int) = nullptr;
#else
  std::atomic<bool> done_{false};
  sigset_t saved_{};
  std::thread thread_;
#endif
};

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
  unsigned jobs = kDefaultJobs;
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
  // J and p stand only for the long forms --jobs and --password-stdin. They are absent from the
  // short option string, so -J and -p count as unknown.
  static const option kLong[] = {{"dry-run", no_argument, nullptr, 'n'},
                                 {"json", no_argument, nullptr, 'j'},
                                 {"jobs", required_argument, nullptr, 'J'},
                                 {"password-stdin", no_argument, nullptr, 'p'},
                                 {"timeout-ms", required_argument, nullptr, 't'},
                                 {"idle-ms", required_argument, nullptr, 'i'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  // Turns off getopt_long's own messages, so Usage prints the only one. Setting optind to 0 makes
  // glibc start afresh, which lets the function run more than once in a process.
  opterr = 0;
  optind = 0;
  // The leading colon makes a missing value come back as ':' and an unknown option as '?', so the
  // two get different messages.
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
    std::fprintf(err, "addp: the plan has %zu error%s: nothing was sent\n", plan.errors.size(),
                 plan.errors.size() == 1 ? "" : "s");
    return kExitPlanError;
  }

  // The password before anything goes out, so that a missing one stops here.
  char password[ADDP_MAX_PASSWORD + 2] = {};
  // Its destructor wipes the password on each return from here on, failed searches included.
  struct WipeOnExit {
    char* p;
    size_t n;
    ~WipeOnExit() { addpsettings::SecureWipe(p, n); }
  } wipe{password, sizeof password};
  if (!options.dryRun && !env.readPassword(options.passwordStdin, password, sizeof password)) return kExitLocalError;

  SystemClock systemClock;
  Clock& clock = env.clock ? *env.clock : systemClock;
  const Millis start = clock.Now();

  // Ctrl-C from here on ends with the report (during the search: every
  // line not started).
  StopRequest signalStop;
  StopRequest& stop = env.stop ? *env.stop : signalStop;
  std::optional<StopSignals> signals;
  // A caller's own stop request takes the place of signals, and a dry run leaves Ctrl-C with its
  // usual effect.
  if (!env.stop && !options.dryRun) signals.emplace(&stop);

  DeviceMap found;
  {
    const ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    if (!h) {
      std::fprintf(err, "addp: cannot open an ADDP handle\n");
      return kExitLocalError;
    }
    // The idle time is held to the total: --timeout-ms=500 with the default idle time of 1000
    // searches with 500 for both.
    const int32_t n = ADDPStartSyncSearchEx(h, std::min(options.idleMs, options.totalMs), options.totalMs);
    if (n < 0) {
      char message[256] = {};
      ADDPGetLastErrorMessage(h, message, sizeof message);
      ADDPClose(h);
      std::fprintf(err, "addp: the search failed: %s\n", PlainText(message).c_str());
      return kExitLocalError;
    }
    ADDPDeviceInfo chunk[64];
    for (int32_t got; (got = ADDPGetSearchResults(h, chunk, 64)) > 0;)
      for (int32_t k = 0; k < got; ++k)
        found.emplace(FormatMac(chunk[k].macAddress), chunk[k]);  // the first answer counts
    ADDPClose(h);
  }

  if (options.dryRun) {
    const std::vector<DeviceResult> results = DryRun(plan.lines, found);
    if (options.json) {
      std::fprintf(out, "%s", JsonReport(plan.lines, results, clock.Now() - start, true, false).c_str());
    } else {
      for (size_t i = 0; i < results.size(); ++i)
        std::fprintf(out, "%s\n", DryRunLine(results[i], plan.lines[i]).c_str());
      std::fprintf(out, "%s\n", Summary(results, clock.Now() - start, true).c_str());
    }
    // Changes still to be made do not count as failure in a dry run; only a device not found does.
    const bool allFound = std::none_of(results.begin(), results.end(),
                                       [](const DeviceResult& r) { return r.outcome == Outcome::kNotFound; });
    return allFound ? kExitOk : static_cast<int>(kExitNotAllDone);
  }

  std::mutex output;
  Progress progress;
  std::optional<ProgressLine> progressLine;
  if (IsTerminal(err)) progressLine.emplace(err, progress, plan.lines.size(), output);
  if (!options.json) {
    std::fprintf(out, "%-17s  %-22s  %7s\n", "MAC address", "outcome", "time");
    std::fflush(out);
  }
  // Takes the mutex the progress thread draws under, so wiping that line and printing this one are
  // one step. For JSON nothing is printed until the whole document is ready.
  const auto onDone = [&](const DeviceResult& r) {
    if (options.json) return;
    std::lock_guard<std::mutex> lock(output);
    if (progressLine) progressLine->Clear();
    std::fprintf(out, "%s\n", ReportLine(r).c_str());
    std::fflush(out);
  };
  const auto makeLink = []() -> std::unique_ptr<DeviceLink> {
    const ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
    return h ? std::make_unique<HandleLink>(h) : nullptr;
  };
  const std::vector<DeviceResult> results =
      RunPlan(plan.lines, found, password, options.jobs, makeLink, clock, stop, env.timing, &progress, onDone);
  // Wiped as soon as RunPlan is done with it, before the reports are written. The wipe at the end
  // of the function then repeats it.
  addpsettings::SecureWipe(password, sizeof password);
  progressLine.reset();
  signals.reset();

  // Read once, so the report and the exit status agree even if another request comes in later.
  const bool interrupted = stop.level.load() > 0;
  const Millis elapsed = clock.Now() - start;
  if (options.json) {
    std::fprintf(out, "%s", JsonReport(plan.lines, results, elapsed, false, interrupted).c_str());
  } else {
    std::fprintf(out, "%s%s\n", Summary(results, elapsed, false).c_str(), interrupted ? " (interrupted)" : "");
  }
  std::fflush(out);
  // Comes before the check of the results, so a stop request gives this status even when every
  // line was done.
  if (interrupted) return kExitInterrupted;
  const bool allDone =
      std::all_of(results.begin(), results.end(), [](const DeviceResult& r) { return Succeeded(r.outcome); });
  return allDone ? kExitOk : static_cast<int>(kExitNotAllDone);
}

}  // namespace addpcli
