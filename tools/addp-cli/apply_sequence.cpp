#include "apply_sequence.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <utility>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <thread>

#include "cli_support.h"

namespace addpcli {
namespace {

// Applied to the settings command and the reboot command alike; the polls after the reboot accept
// only 0.
bool Accepted(int32_t result) { return result == 0 || result == -2; }

// The separator goes in front of a part once there is text before it, so an empty list gives an
// empty string, which Differences relies on to say "no difference".
std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

// Rounds to a tenth: 25340 ms gives "25.3 s".
std::string Seconds(Millis elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(elapsed.count()) / 1000.0);
  return text;
}

// What stays unconfirmed or was repeated, for the report.
std::vector<std::string> Notes(const DeviceResult& r) {
  std::vector<std::string> notes;
  if (r.locateTries > 0 && r.outcome != Outcome::kNotFound)
    notes.push_back("not in the search's answers; found by its MAC (" + std::to_string(r.locateTries) +
                    (r.locateTries == 1 ? " ask)" : " asks)"));
  if (r.runs > 1) notes.push_back("read back its old settings, so the sequence ran once more");
  if (r.commandSends > r.runs) notes.push_back("settings command sent " + std::to_string(r.commandSends) + " times");
  if (r.commandUnconfirmed && r.outcome != Outcome::kApplied && r.step >= Step::kCommand)
    notes.push_back("settings sent, no reply: they may apply at its next reboot");
  if (r.rebootUnconfirmed)
    notes.push_back("reboot sent " + std::to_string(r.rebootSends) +
                    " times, no reply: silent since, as a rebooting device is");
  else if (r.rebootSends > r.runs)
    notes.push_back("reboot sent " + std::to_string(r.rebootSends) + " times");
  return notes;
}

// The particulars that follow a device's outcome in the report.
std::string Particulars(const DeviceResult& r) {
  const auto failure = [&] {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "result %" PRId32 ", error code %" PRId32, r.result, r.errorCode);
    const std::string what =
        r.step == Step::kReboot ? "the reboot command (after its settings were accepted)" : "the settings command";
    return what + ": " + numbers + (r.message.empty() ? "" : ": " + PlainText(r.message));
  };
  switch (r.outcome) {
    case Outcome::kRefused:
    case Outcome::kFailed: return failure();
    case Outcome::kNoAnswer: return "rebooted, then silent through every poll";
    case Outcome::kReadBackDifferent: return r.detail;
    case Outcome::kInterrupted:
      switch (r.step) {
        case Step::kNone: return "nothing was sent";
        case Step::kCommand:
          return r.commandUnconfirmed
                     ? "settings sent, no reply: they may apply at its next reboot; it was not rebooted"
                     : "its settings were accepted; it was not rebooted";
        case Step::kReboot:
          if (r.rebootUnconfirmed) return "reboot sent, no reply; stopped while repeating it";
          [[fallthrough]];
        default: return "rebooted; stopped while waiting for it to answer";
      }
    case Outcome::kNotStarted: return "nothing was sent";
    case Outcome::kNotFound:
      if (r.locateTries > 0)
        return "nothing was sent; asked for by its MAC " + std::to_string(r.locateTries) + " times, no answer";
      return {};
    default: return {};
  }
}

// The order in which Summary and JsonReport list their counts, which is not the enum's:
// kWouldChange stands beside kUnchanged here. A new outcome must be added by hand, because the
// static_assert below checks only kOutcomeWords.
constexpr Outcome kAllOutcomes[] = {Outcome::kApplied,           Outcome::kUnchanged, Outcome::kWouldChange,
                                    Outcome::kNotFound,          Outcome::kRefused,   Outcome::kNoAnswer,
                                    Outcome::kReadBackDifferent, Outcome::kFailed,    Outcome::kInterrupted,
                                    Outcome::kNotStarted};

// An address the device did not report becomes null, which keeps it apart from a reported 0.0.0.0.
std::string JsonAddress(uint32_t present, uint32_t bit, uint32_t value) {
  return (present & bit) ? JsonString(FormatIpv4(value)) : std::string("null");
}

}  // namespace

// Counts from an arbitrary starting point, so only the difference between two readings has a
// meaning; changes to the wall clock do not disturb it.
Millis SystemClock::Now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

bool SystemClock::Sleep(Millis duration, const StopRequest& stop) {
  // The end is fixed once, so slices that oversleep do not add up. A 120 ms wait sleeps about 50,
  // 50 and 20 ms.
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    // Tested before the deadline, so a stop at level 2 wins even when the wait is already over or
    // its duration is zero.
    if (stop.level.load() >= 2) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, Millis(50)));
  }
}

std::string Differences(const PlanLine& line, const ADDPDeviceInfo& device) {
  const uint32_t f = device.presentFields;
  // The value counts only if its presence bit is set; without the bit, DHCP is treated as not
  // known to be on.
  const bool dhcpOn = (f & ADDP_FIELD_DHCP) && device.dhcpEnabled == 1;
  std::vector<std::string> d;
  // The addresses are not compared for a dhcp line, since the plan does not fix them.
  if (line.dhcp) {
    if (!dhcpOn) d.push_back((f & ADDP_FIELD_DHCP) ? "DHCP off" : "DHCP not reported");
    return Join(d, "; ");
  }
  // A field the device does not report counts as a difference, so such a device is never taken for
  // unchanged or applied on a fixed line. Both values are in network order and can be compared as
  // they are.
  const auto compare = [&](uint32_t bit, uint32_t value, uint32_t planned, const char* name) {
    if (!(f & bit))
      d.push_back(std::string(name) + " not reported");
    else if (value != planned)
      d.push_back(std::string(name) + " " + FormatIpv4(value) + ", planned " + FormatIpv4(planned));
  };
  compare(ADDP_FIELD_IP, device.ipAddress, line.ip, "IP address");
  compare(ADDP_FIELD_MASK, device.subnetMask, line.mask, "subnet mask");
  compare(ADDP_FIELD_GATEWAY, device.gatewayAddress, line.gateway, "gateway");
  // Matching addresses are not enough for a fixed line, as they may come from a lease. DHCP that
  // is not reported at all raises no difference here, unlike on a dhcp line.
  if (dhcpOn) d.push_back("DHCP on");
  return Join(d, "; ");
}

std::string DescribeSettings(const ADDPDeviceInfo& d) {
  const uint32_t f = d.presentFields;
  const auto address = [&](uint32_t bit, uint32_t value) { return (f & bit) ? FormatIpv4(value) : std::string("N/A"); };
  // Without a reported DHCP field the fixed form below is used, with N/A for each missing address.
  if ((f & ADDP_FIELD_DHCP) && d.dhcpEnabled == 1) return "DHCP (now " + address(ADDP_FIELD_IP, d.ipAddress) + ")";
  return address(ADDP_FIELD_IP, d.ipAddress) + " " + address(ADDP_FIELD_MASK, d.subnetMask) + " gateway " +
         address(ADDP_FIELD_GATEWAY, d.gatewayAddress);
}

std::string DescribeLine(const PlanLine& line) {
  if (line.dhcp) return "DHCP";
  return FormatIpv4(line.ip) + " " + FormatIpv4(line.mask) + " gateway " + FormatIpv4(line.gateway);
}

DeviceSettings DeviceSettings::Of(const ADDPDeviceInfo& d) {
  return {d.presentFields, d.ipAddress, d.subnetMask, d.gatewayAddress, d.dhcpEnabled};
}

ADDPDeviceInfo DeviceSettings::Record() const {
  ADDPDeviceInfo d;
  std::memset(&d, 0, sizeof d);
  d.presentFields = presentFields;
  d.ipAddress = ipAddress;
  d.subnetMask = subnetMask;
  d.gatewayAddress = gatewayAddress;
  d.dhcpEnabled = dhcpEnabled;
  return d;
}

bool SameSettings(const ADDPDeviceInfo& a, const ADDPDeviceInfo& b) {
  const uint32_t bits = ADDP_FIELD_IP | ADDP_FIELD_MASK | ADDP_FIELD_GATEWAY | ADDP_FIELD_DHCP;
  if ((a.presentFields & bits) != (b.presentFields & bits)) return false;
  const auto same = [&](uint32_t bit, uint32_t x, uint32_t y) { return !(a.presentFields & bit) || x == y; };
  return same(ADDP_FIELD_IP, a.ipAddress, b.ipAddress) && same(ADDP_FIELD_MASK, a.subnetMask, b.subnetMask) &&
         same(ADDP_FIELD_GATEWAY, a.gatewayAddress, b.gatewayAddress) &&
         same(ADDP_FIELD_DHCP, a.dhcpEnabled == 1, b.dhcpEnabled == 1);
}

namespace {

// What a pausing task asked for at its last suspension, and what the pause
// gave back (false: cut short by a stop).
struct PauseState {
  Millis pause{0};
  bool pauseEnded = true;
};

// A device's work as a coroutine that suspends at each pause, so that a few
// threads run many devices; T is what it ends with.
template <class T>
class PausingTask {
 public:
  struct promise_type : PauseState {
    T result{};
    PausingTask get_return_object() { return PausingTask(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(T r) { result = std::move(r); }
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;
  explicit PausingTask(Handle h) : h_(h) {}
  PausingTask(PausingTask&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  PausingTask& operator=(PausingTask&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  PausingTask(const PausingTask&) = delete;
  PausingTask& operator=(const PausingTask&) = delete;
  ~PausingTask() {
    if (h_) h_.destroy();
  }
  // Runs to the next pause or the end; true at the end.
  bool Resume() {
    h_.resume();
    return h_.done();
  }
  Millis PauseAsked() const { return h_.promise().pause; }
  void PauseEnded(bool ended) { h_.promise().pauseEnded = ended; }
  T& Result() { return h_.promise().result; }

 private:
  Handle h_;
};

// co_await Pause{duration}: true when the pause ran its course.
struct Pause {
  Millis duration;
  PauseState* state = nullptr;
  bool await_ready() const noexcept { return false; }
  template <class Promise>
  void await_suspend(std::coroutine_handle<Promise> h) noexcept {
    state = &h.promise();
    state->pause = duration;
  }
  bool await_resume() const noexcept { return state->pauseEnded; }
};

// A command sent, and again while no reply comes, up to the repeats. A
// request that could not be sent at all (-1: a full send buffer, a local
// firewall that drops it, no descriptor free) is tried again the same way:
// it never went out. One that went out without a reply and then could not
// be sent again is one without a reply: the device may have it.
struct Sent {
  int32_t result = 0;
  bool stopped = false;  // a pause between the repeats was cut short
};
PausingTask<Sent> SendWithRepeats(std::function<int32_t()> command, int repeats, Millis pause) {
  int32_t result = command();
  bool wentOut = result == -2;
  for (int repeat = 0; (result == -2 || result == -1) && repeat < repeats; ++repeat) {
    if (!co_await Pause{pause}) co_return Sent{result, true};
    result = command();
    wentOut = wentOut || result == -2;
  }
  co_return Sent{result == -1 && wentOut ? -2 : result, false};
}

// The sequence of one device (RunDeviceSequence tells what it does).
PausingTask<DeviceResult> Sequence(const PlanLine line, const char* password, DeviceLink& link, Clock& clock,
                                   const SequenceTiming timing, std::optional<ADDPDeviceInfo> before,
                                   const StopRequest& stop) {
  DeviceResult r;
  r.lineNumber = line.lineNumber;
  r.mac = line.mac;
  const Millis start = clock.Now();
  const auto finish = [&](Outcome outcome) {
    r.outcome = outcome;
    r.elapsed = clock.Now() - start;
    return r;
  };
  const auto commandFailed = [&](int32_t result) {
    r.result = result;
    r.errorCode = link.LastError();
    r.message = link.LastErrorMessage();
    if (result == -1 && r.errorCode == 0) {
      // Failed on this side before any error of its own was recorded (no
      // usable interface or socket): the last error still reads success.
      r.errorCode = -1;
      r.message = "the command could not be sent";
    }
    return finish(result > 0 ? Outcome::kRefused : Outcome::kFailed);
  };
  for (int run = 1;; ++run) {
    r.runs = run;
    r.step = Step::kCommand;
    r.commandUnconfirmed = r.rebootUnconfirmed = false;
    PausingTask<Sent> sending = SendWithRepeats(
        [&] {
          ++r.commandSends;
          return line.dhcp ? link.SetDhcp(line.mac, password)
                           : link.SetNetwork(line.mac, line.ip, line.mask, line.gateway, password);
        },
        timing.commandRepeats, timing.repeatPause);
    while (!sending.Resume()) sending.PauseEnded(co_await Pause{sending.PauseAsked()});  // its pauses are ours
    const Sent set = sending.Result();
    if (set.stopped) {
      r.commandUnconfirmed = true;
      co_return finish(Outcome::kInterrupted);
    }
    if (!Accepted(set.result)) co_return commandFailed(set.result);
    r.commandUnconfirmed = set.result == -2;
    if (!co_await Pause{timing.afterCommand} || !co_await Pause{timing.beforeReboot})
      co_return finish(Outcome::kInterrupted);

    r.step = Step::kReboot;
    PausingTask<Sent> rebooting = SendWithRepeats(
        [&] {
          ++r.rebootSends;
          return link.Reboot(line.mac, password);
        },
        timing.commandRepeats, timing.repeatPause);
    while (!rebooting.Resume()) rebooting.PauseEnded(co_await Pause{rebooting.PauseAsked()});  // its pauses are ours
    const Sent reboot = rebooting.Result();
    if (reboot.stopped) {
      r.rebootUnconfirmed = true;
      co_return finish(Outcome::kInterrupted);
    }
    if (!Accepted(reboot.result)) co_return commandFailed(reboot.result);
    r.rebootUnconfirmed = reboot.result == -2;

    r.step = Step::kWaiting;
    ADDPDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    int32_t answer = link.GetDeviceInfo(line.mac, &info);
    for (int further = 0; answer != 0 && further < timing.furtherPolls; ++further) {
      if (!co_await Pause{timing.pollPause}) co_return finish(Outcome::kInterrupted);
      answer = link.GetDeviceInfo(line.mac, &info);
    }
    if (answer != 0) co_return finish(Outcome::kNoAnswer);

    r.step = Step::kReadBack;
    r.readBack = DeviceSettings::Of(info);
    r.detail = Differences(line, info);
    if (r.detail.empty()) co_return finish(Outcome::kApplied);
    // Its old settings still: the settings command (or the reboot that
    // makes them apply) did not arrive. Once more, unless a stop came.
    if (run == 1 && timing.retryOldSettings && before && SameSettings(info, *before) && stop.level.load() == 0)
      continue;
    if (before && SameSettings(info, *before)) r.detail = "still its old settings: " + r.detail;
    co_return finish(Outcome::kReadBackDifferent);
  }
}

// Runs a task on the calling thread, its pauses on the clock.
DeviceResult RunHere(PausingTask<DeviceResult> task, Clock& clock, const StopRequest& stop) {
  while (!task.Resume()) task.PauseEnded(clock.Sleep(task.PauseAsked(), stop));
  return std::move(task.Result());
}

}  // namespace

DeviceResult RunDeviceSequence(const PlanLine& line, const char* password, DeviceLink& link, Clock& clock,
                               const StopRequest& stop, const SequenceTiming& timing, const ADDPDeviceInfo* before) {
  return RunHere(Sequence(line, password, link, clock, timing, before ? std::optional(*before) : std::nullopt, stop),
                 clock, stop);
}

namespace {

// One line's work in a run: the device asked for by its MAC when the search
// missed it, then its sequence on a link of its own.
PausingTask<DeviceResult> LineWork(const PlanLine line, DeviceResult r, const char* password,
                                   const std::function<std::unique_ptr<DeviceLink>()>& makeLink,
                                   const Rediscover& rediscover, Clock& clock, const SequenceTiming timing,
                                   const StopRequest& stop, const Millis started) {
  int locateTries = 0;
  if (r.outcome == Outcome::kNotFound) {
    ADDPDeviceInfo info{};
    bool answered = false;
    for (int t = 0; t < std::max(timing.locateTries, 1) && !answered; ++t) {
      if (t > 0 && !co_await Pause{timing.locatePause}) break;
      ++locateTries;
      answered = rediscover(line.mac, &info);
    }
    if (answered) {
      DeviceMap one;
      one.emplace(FormatMac(line.mac.bytes), info);
      r = DryRunOne(line, one);
    }
    if (r.outcome != Outcome::kWouldChange || stop.level.load() >= 1) {
      if (r.outcome == Outcome::kWouldChange) r.outcome = Outcome::kNotStarted;
      r.locateTries = locateTries;
      r.started = started;
      co_return r;
    }
  }
  const std::optional<ADDPDeviceInfo> before = r.before ? std::optional(r.before->Record()) : std::nullopt;
  if (std::unique_ptr<DeviceLink> link = makeLink()) {
    PausingTask<DeviceResult> sequence = Sequence(line, password, *link, clock, timing, before, stop);
    while (!sequence.Resume()) sequence.PauseEnded(co_await Pause{sequence.PauseAsked()});  // its pauses are ours
    r = std::move(sequence.Result());
  } else {
    r.outcome = Outcome::kFailed;
    r.result = -1;
    r.errorCode = -1;
    r.message = "cannot open an ADDP handle";
  }
  r.before = before ? std::optional(DeviceSettings::Of(*before)) : std::nullopt;
  r.locateTries = locateTries;
  r.started = started;
  co_return r;
}

}  // namespace

std::vector<DeviceResult> RunPlan(const std::vector<PlanLine>& lines, const DeviceMap& found, const char* password,
                                  unsigned jobs, const std::function<std::unique_ptr<DeviceLink>()>& makeLink,
                                  Clock& clock, const StopRequest& stop, const SequenceTiming& timing,
                                  Progress* progress, const std::function<void(const DeviceResult&)>& onDone,
                                  const Rediscover& rediscover, unsigned threads) {
  std::vector<DeviceResult> results = DryRun(lines, found);
  const auto ended = [&](const DeviceResult& r) {
    if (progress) {
      ++progress->done;
      if (!Succeeded(r.outcome)) ++progress->failed;
    }
    if (onDone) onDone(r);
  };
  std::vector<size_t> work;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].outcome == Outcome::kWouldChange || (rediscover && results[i].outcome == Outcome::kNotFound))
      work.push_back(i);
    else
      ended(results[i]);
  }

  // Up to jobs lines in flight, each a task that pauses; a few threads take
  // turns: each resumes a task whose pause is over (or a new line) until it
  // pauses again or ends; one of the idle ones keeps the time meanwhile.
  const Millis runStart = clock.Now();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<PausingTask<DeviceResult>>> tasks(work.size());
  using Due = std::pair<Millis, size_t>;  // when, task
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> pauses;
  size_t nextLine = 0, inFlight = 0, finished = 0;
  bool keeping = false;
  const size_t limit = std::max(jobs, 1u);
  const auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (stop.level.load() >= 1) {
        for (; nextLine < work.size(); ++nextLine, ++finished) {
          DeviceResult& r = results[work[nextLine]];
          if (r.outcome != Outcome::kNotFound) r.outcome = Outcome::kNotStarted;
          ended(r);
        }
      }
      std::optional<size_t> k;
      bool pauseEnded = true;
      if (nextLine < work.size() && inFlight < limit) {
        k = nextLine++;
        ++inFlight;
        if (progress) ++progress->inFlight;
        tasks[*k].emplace(LineWork(lines[work[*k]], results[work[*k]], password, makeLink, rediscover, clock, timing,
                                   stop, clock.Now() - runStart));
      } else if (!pauses.empty() && (pauses.top().first <= clock.Now() || stop.level.load() >= 2)) {
        k = pauses.top().second;
        pauses.pop();
        pauseEnded = stop.level.load() < 2;
      }
      if (k) {
        PausingTask<DeviceResult>& task = *tasks[*k];
        task.PauseEnded(pauseEnded);
        lock.unlock();
        const bool done = task.Resume();
        lock.lock();
        if (done) {
          results[work[*k]] = std::move(task.Result());
          tasks[*k].reset();
          --inFlight;
          ++finished;
          if (progress) --progress->inFlight;
          ended(results[work[*k]]);
        } else {
          pauses.emplace(clock.Now() + task.PauseAsked(), *k);
        }
        changed.notify_all();
        continue;
      }
      if (finished == work.size()) {
        changed.notify_all();
        return;
      }
      if (!pauses.empty() && !keeping) {
        keeping = true;
        const Millis wait = std::min(pauses.top().first - clock.Now(), Millis(50));
        lock.unlock();
        clock.Sleep(std::max(wait, Millis(0)), stop);
        lock.lock();
        keeping = false;
        changed.notify_all();
        continue;
      }
      changed.wait(lock);
    }
  };
  const size_t pool = std::min<size_t>({limit, threads ? threads : 64u, work.size()});
  std::vector<std::thread> others;
  for (size_t t = 1; t < pool; ++t) others.emplace_back(worker);
  if (pool > 0) worker();
  for (auto& t : others) t.join();
  return results;
}

DeviceResult DryRunOne(const PlanLine& line, const DeviceMap& found) {
  DeviceResult r;
  r.lineNumber = line.lineNumber;
  r.mac = line.mac;
  const auto at = found.find(FormatMac(line.mac.bytes));
  if (at == found.end()) {
    r.outcome = Outcome::kNotFound;
  } else {
    r.before = DeviceSettings::Of(at->second);
    r.detail = Differences(line, at->second);
    r.outcome = r.detail.empty() ? Outcome::kUnchanged : Outcome::kWouldChange;
  }
  return r;
}

std::vector<DeviceResult> DryRun(const std::vector<PlanLine>& lines, const DeviceMap& found) {
  std::vector<DeviceResult> results;
  for (const PlanLine& line : lines) results.push_back(DryRunOne(line, found));
  return results;
}

std::vector<DeviceResult> DryRun(const std::vector<PlanLine>& lines, const DeviceMap& found, unsigned jobs,
                                 const Rediscover& rediscover, Clock& clock, const SequenceTiming& timing) {
  std::vector<DeviceResult> results = DryRun(lines, found);
  std::vector<size_t> missing;
  for (size_t i = 0; i < results.size(); ++i)
    if (results[i].outcome == Outcome::kNotFound) missing.push_back(i);
  const StopRequest never;
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t k; (k = next.fetch_add(1)) < missing.size();) {
      const PlanLine& line = lines[missing[k]];
      ADDPDeviceInfo info{};
      int tries = 0;
      bool answered = false;
      for (; tries < std::max(timing.locateTries, 1) && !answered; ++tries) {
        if (tries > 0) clock.Sleep(timing.locatePause, never);
        answered = rediscover(line.mac, &info);
      }
      DeviceMap one;
      if (answered) one.emplace(FormatMac(line.mac.bytes), info);
      results[missing[k]] = DryRunOne(line, one);
      results[missing[k]].locateTries = tries;
    }
  };
  const size_t threads = std::min<size_t>({std::max(jobs, 1u), 64u, missing.size()});
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  if (threads > 0) worker();
  for (auto& t : pool) t.join();
  return results;
}

// Also decides what RunPlan counts as failed, so an interrupted or not started device counts as
// failed there.
bool Succeeded(Outcome outcome) { return outcome == Outcome::kApplied || outcome == Outcome::kUnchanged; }

namespace {

// Each outcome's words: as the report's table shows them, and as the JSON
// document names them.
struct OutcomeWords {
  Outcome outcome;
  const char* name;
  const char* key;
};
// clang-format off
constexpr OutcomeWords kOutcomeWords[] = {
    {Outcome::kApplied,           "applied",                "applied"},
    {Outcome::kUnchanged,         "unchanged",              "unchanged"},
    {Outcome::kNotFound,          "not found",              "notFound"},
    {Outcome::kRefused,           "refused",                "refused"},
    {Outcome::kNoAnswer,          "no answer after reboot", "noAnswerAfterReboot"},
    {Outcome::kReadBackDifferent, "read back different",    "readBackDifferent"},
    {Outcome::kFailed,            "failed",                 "failed"},
    {Outcome::kInterrupted,       "interrupted",            "interrupted"},
    {Outcome::kNotStarted,        "not started",            "notStarted"},
    {Outcome::kWouldChange,       "would change",           "wouldChange"},
};
// clang-format on

// One row an outcome, in the enum's order, so that a new outcome cannot be
// left without words.
constexpr bool InEnumOrder() {
  for (size_t i = 0; i < std::size(kOutcomeWords); ++i)
    if (kOutcomeWords[i].outcome != static_cast<Outcome>(i)) return false;
  return true;
}
// The size test takes kWouldChange as the last enumerator: its value 9 plus 1 matches the 10 rows.
// An enumerator placed after it would escape the check.
static_assert(std::size(kOutcomeWords) == size_t(Outcome::kWouldChange) + 1 && InEnumOrder(),
              "kOutcomeWords needs one row for each Outcome, in order");

// Uses the outcome as the row index, which the check above makes valid. A value outside the enum
// gives null, and the callers then show "?".
const OutcomeWords* WordsOf(Outcome outcome) {
  const size_t i = static_cast<size_t>(outcome);
  return i < std::size(kOutcomeWords) ? &kOutcomeWords[i] : nullptr;
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
  const OutcomeWords* w = WordsOf(outcome);
  return w ? w->name : "?";
}

const char* OutcomeKey(Outcome outcome) {
  const OutcomeWords* w = WordsOf(outcome);
  return w ? w->key : "?";
}

const char* StepKey(Step step) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new step.
  switch (step) {
    case Step::kNone: return "none";
    case Step::kCommand: return "command";
    case Step::kReboot: return "reboot";
    case Step::kWaiting: return "waitingAfterReboot";
    case Step::kReadBack: return "readBack";
  }
  return "?";
}

std::string ReportLine(const DeviceResult& r, const PlanLine* line) {
  char text[96];
  std::snprintf(text, sizeof text, "%-17s  %-22s  %7s", FormatMac(r.mac.bytes).c_str(), OutcomeName(r.outcome),
                Seconds(r.elapsed).c_str());
  std::vector<std::string> parts;
  if (line) {
    parts.push_back("line " + std::to_string(r.lineNumber));
    if (r.outcome == Outcome::kApplied && r.before)
      parts.push_back(DescribeSettings(r.before->Record()) + " -> " + DescribeLine(*line));
    else if (r.outcome != Outcome::kUnchanged && r.outcome != Outcome::kNotFound)
      parts.push_back((r.before ? DescribeSettings(r.before->Record()) : std::string("?")) + " -> " +
                      DescribeLine(*line) + " planned");
    else if (r.outcome == Outcome::kUnchanged && r.before)
      parts.push_back(DescribeSettings(r.before->Record()));
  }
  const std::string more = Particulars(r);
  if (!more.empty()) parts.push_back(more);
  for (std::string& note : Notes(r)) parts.push_back(std::move(note));
  return parts.empty() ? text : text + ("  " + Join(parts, "; "));
}

std::string DryRunLine(const DeviceResult& r, const PlanLine& line) {
  char text[64];
  std::snprintf(text, sizeof text, "%-17s  %-12s", FormatMac(r.mac.bytes).c_str(), OutcomeName(r.outcome));
  std::string out = text;
  if (r.before) out += "  now " + DescribeSettings(r.before->Record());
  if (r.outcome == Outcome::kWouldChange) out += "  ->  " + DescribeLine(line);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Outcomes that did not occur are left out, as in "3 devices in 12.0 s: 2 applied, 1 not found". A
// dry run shows no time.
std::string Summary(const std::vector<DeviceResult>& results, Millis elapsed, bool dryRun) {
  std::vector<std::string> counts;
  for (Outcome o : kAllOutcomes) {
    const auto n = std::count_if(results.begin(), results.end(), [&](const DeviceResult& r) { return r.outcome == o; });
    if (n > 0) counts.push_back(std::to_string(n) + " " + OutcomeName(o));
  }
  std::string head = std::to_string(results.size()) + (results.size() == 1 ? " device" : " devices");
  if (!dryRun) head += " in " + Seconds(elapsed);
  return head + ": " + Join(counts, ", ");
}

std::string JsonReport(const std::vector<PlanLine>& lines, const std::vector<DeviceResult>& results, Millis elapsed,
                       bool dryRun, bool interrupted) {
  std::string out = "{\n  \"dryRun\": " + std::string(dryRun ? "true" : "false") +
                    ",\n  \"interrupted\": " + (interrupted ? "true" : "false") +
                    ",\n  \"elapsedMs\": " + std::to_string(elapsed.count()) + ",\n  \"summary\": {";
  bool first = true;
  for (Outcome o : kAllOutcomes) {
    const auto n = std::count_if(results.begin(), results.end(), [&](const DeviceResult& r) { return r.outcome == o; });
    out += (first ? "" : ", ") + JsonString(OutcomeKey(o)) + ": " + std::to_string(n);
    first = false;
  }
  out += "},\n  \"devices\": [";
  for (size_t i = 0; i < results.size(); ++i) {
    const DeviceResult& r = results[i];
    const PlanLine& line = lines[i];
    const bool failure = r.outcome == Outcome::kRefused || r.outcome == Outcome::kFailed;
    std::string planned = line.dhcp ? "{\"dhcp\": true}"
                                    : "{\"dhcp\": false, \"ipAddress\": " + JsonString(FormatIpv4(line.ip)) +
                                          ", \"subnetMask\": " + JsonString(FormatIpv4(line.mask)) +
                                          ", \"gatewayAddress\": " + JsonString(FormatIpv4(line.gateway)) + "}";
    const auto settings = [](const std::optional<DeviceSettings>& d) -> std::string {
      if (!d) return "null";
      const uint32_t f = d->presentFields;
      return "{\"ipAddress\": " + JsonAddress(f, ADDP_FIELD_IP, d->ipAddress) +
             ", \"subnetMask\": " + JsonAddress(f, ADDP_FIELD_MASK, d->subnetMask) +
             ", \"gatewayAddress\": " + JsonAddress(f, ADDP_FIELD_GATEWAY, d->gatewayAddress) +
             ", \"dhcpEnabled\": " + ((f & ADDP_FIELD_DHCP) ? (d->dhcpEnabled == 1 ? "true" : "false") : "null") + "}";
    };
    const std::string before = settings(r.before);
    std::string unconfirmed;
    if (r.commandUnconfirmed) unconfirmed += "\"command\"";
    if (r.rebootUnconfirmed) unconfirmed += std::string(unconfirmed.empty() ? "" : ", ") + "\"reboot\"";
    out += (i ? ",\n    " : "\n    ");
    out += "{\"line\": " + std::to_string(r.lineNumber) + ", \"mac\": " + JsonString(FormatMac(r.mac.bytes)) +
           ", \"outcome\": " + JsonString(OutcomeKey(r.outcome)) + ", \"step\": " + JsonString(StepKey(r.step)) +
           ", \"ms\": " + std::to_string(r.elapsed.count()) +
           ", \"result\": " + (failure ? std::to_string(r.result) : "null") +
           ", \"errorCode\": " + (failure ? std::to_string(r.errorCode) : "null") +
           ", \"message\": " + (failure ? JsonString(r.message) : "null") +
           ", \"detail\": " + (r.detail.empty() ? "null" : JsonString(r.detail)) + ", \"planned\": " + planned +
           ", \"found\": " + before + ", \"readBack\": " + settings(r.readBack) +
           ", \"sent\": {\"command\": " + std::to_string(r.commandSends) +
           ", \"reboot\": " + std::to_string(r.rebootSends) + ", \"locate\": " + std::to_string(r.locateTries) +
           ", \"runs\": " + std::to_string(r.runs) + "}, \"unconfirmed\": [" + unconfirmed +
           "], \"startedMs\": " + std::to_string(r.started.count()) + "}";
  }
  out += results.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace addpcli
