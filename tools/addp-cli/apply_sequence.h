// apply_sequence.h - what "addp apply" does with each line of a plan: the
// decision (leave alone, not found, configure), the save sequence of the
// wizard for one device, many devices at once, and the report. The network
// and the clock come in through interfaces, so tests run the whole logic
// without either.
#ifndef ADDP_CLI_APPLY_SEQUENCE_H
#define ADDP_CLI_APPLY_SEQUENCE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addp.h"
#include "plan.h"

namespace addpcli {

using Millis = std::chrono::milliseconds;

// A request to stop, raised by SIGINT/SIGTERM: 1 starts no new device (the
// ones in flight finish their sequence), 2 and more also stops the ones in
// flight at their next wait. Lock-free, so a signal handler may raise it.
struct StopRequest {
  std::atomic<int> level{0};
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Millis Now() = 0;  // monotonic
  // Waits for duration; returns false early once stop reaches level 2.
  virtual bool Sleep(Millis duration, const StopRequest& stop) = 0;
};

// steady_clock; the wait is cut into slices of at most 50 ms so that a
// stop is seen soon.
class SystemClock : public Clock {
 public:
  Millis Now() override;
  bool Sleep(Millis duration, const StopRequest& stop) override;
};

// The ADDP calls of one device sequence. The program's one is an ADDP
// handle of its own, used by one worker at a time: calls on one handle may
// overlap safely, but its last error is the handle's, so a sequence that
// reads it after a call needs the handle to itself.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;
  virtual int32_t SetNetwork(const MacAddress& mac, uint32_t ip, uint32_t mask, uint32_t gateway,
                             const char* password) = 0;
  virtual int32_t SetDhcp(const MacAddress& mac, const char* password) = 0;
  virtual int32_t Reboot(const MacAddress& mac, const char* password) = 0;
  virtual int32_t GetDeviceInfo(const MacAddress& mac, ADDPDeviceInfo* info) = 0;
  virtual int32_t LastError() = 0;
  virtual std::string LastErrorMessage() = 0;
};

// The pauses and limits of the wizard's save page: 5 s after the accepted
// command, 5 s more before the reboot command, then ADDPGetDeviceInfo
// once and up to 60 times more, 1 s apart.
//
// Beyond the wizard, for networks that lose datagrams: a command whose
// reply does not come is sent again up to commandRepeats more times,
// repeatPause apart (a repeated settings command sets the same settings;
// a repeated reboot goes to a device that is silent while it reboots, so a
// device that stays silent through every repeat counts as rebooting); a
// device whose read-back shows its old settings runs the sequence once
// more (retryOldSettings); a device the search did not find is asked for
// by its MAC up to locateTries times, locatePause apart.
struct SequenceTiming {
  Millis afterCommand{5000};
  Millis beforeReboot{5000};
  Millis pollPause{1000};
  int furtherPolls = 60;
  int commandRepeats = 3;
  Millis repeatPause{500};
  bool retryOldSettings = true;
  int locateTries = 4;
  Millis locatePause{500};
};

enum class Outcome {
  kApplied,            // configured, rebooted, answered, read back as planned
  kUnchanged,          // already as planned: nothing was sent
  kNotFound,           // not among the devices the discovery found: nothing sent
  kRefused,            // a command was refused (code and text kept)
  kNoAnswer,           // silent after the reboot, through every poll
  kReadBackDifferent,  // answered after the reboot with other settings
  kFailed,             // a command could not be sent (local failure)
  kInterrupted,        // stopped by a signal while in flight; see Step
  kNotStarted,         // not begun because of a signal
  kWouldChange,        // dry run: found, and not as planned (keep it last: apply_sequence.cpp)
};

// How far a device's sequence went: the last step it began.
enum class Step {
  kNone,      // nothing was sent
  kCommand,   // the set-network or DHCP command
  kReboot,    // the reboot command
  kWaiting,   // waiting for the device to answer after the reboot
  kReadBack,  // comparing what it answered
};

// The IP settings of a device record, all a line's result keeps of it
// (a few bytes instead of the whole record: a plan may have many lines).
struct DeviceSettings {
  uint32_t presentFields = 0;  // ADDP_FIELD_* of the record
  uint32_t ipAddress = 0, subnetMask = 0, gatewayAddress = 0;
  uint8_t dhcpEnabled = 0;
  static DeviceSettings Of(const ADDPDeviceInfo& device);
  // A record with these settings and nothing else.
  ADDPDeviceInfo Record() const;
};

struct DeviceResult {
  size_t lineNumber = 0;
  MacAddress mac{};
  Outcome outcome = Outcome::kNotStarted;
  Step step = Step::kNone;
  int32_t result = 0;     // of the refused or failed command
  int32_t errorCode = 0;  // the device's (or library's) last error then
  std::string message;    // its text (device text: print it as plain text)
  std::string detail;     // read back different: what differs
  Millis elapsed{0};
  Millis started{0};  // from the start of the run (RunPlan)
  // The device's settings found by the discovery (dry run and report).
  std::optional<DeviceSettings> before;
  // What the device answered after its reboot.
  std::optional<DeviceSettings> readBack;
  // How often each command went out (in all runs of the sequence), how
  // often the device was asked for by its MAC after the search missed it,
  // and how many times the sequence ran (2: again after old settings).
  int commandSends = 0, rebootSends = 0, locateTries = 0, runs = 0;
  // The last run's commands that got no reply through every repeat.
  bool commandUnconfirmed = false, rebootUnconfirmed = false;
};

// Whether a device's record shows the line's configuration: DHCP on for a
// dhcp line; for a fixed line the same IP address, mask and gateway, and
// DHCP not on. Empty when it does, else what differs ("IP address
// 10.0.0.5, planned 10.0.0.6; ...").
std::string Differences(const PlanLine& line, const ADDPDeviceInfo& device);

// The device's settings in short: "10.1.0.5 255.255.0.0 gateway 10.1.0.1",
// "DHCP (now 10.1.0.5)".
std::string DescribeSettings(const ADDPDeviceInfo& device);
// What the line asks for: "10.1.0.5 255.255.0.0 gateway 10.1.0.1", "DHCP".
std::string DescribeLine(const PlanLine& line);

// The sequence for one device that the discovery found and that needs a
// change: the command, the pauses, the reboot, the polls, the read-back.
// -2 from a command, after its repeats, counts as accepted, as in the
// wizard, and is kept as unconfirmed. before: the settings the search
// found, for the check of a read-back that shows them still.
DeviceResult RunDeviceSequence(const PlanLine& line, const char* password, DeviceLink& link, Clock& clock,
                               const StopRequest& stop, const SequenceTiming& timing,
                               const ADDPDeviceInfo* before = nullptr);

// Whether two records show the same IP settings (address, mask, gateway,
// DHCP).
bool SameSettings(const ADDPDeviceInfo& a, const ADDPDeviceInfo& b);

// Counts for the progress line, read while the run goes on.
struct Progress {
  std::atomic<size_t> inFlight{0}, done{0}, failed{0};
};

// Runs every line: lines whose device was not found or is already as
// planned end at once (no link is made for them); of the others up to jobs
// are in flight at once, each device on a link of its own from makeLink,
// taking turns on at most threads threads (0: up to 64) between their
// pauses. Once
// stop is raised no further device begins. onDone is called (from any
// thread, one call at a time) as each line ends. Results in plan order.
// With rediscover, a line whose device the search did not find is asked
// for by its MAC (timing.locateTries, locatePause apart) on a worker
// before it counts as not found; rediscover fills the record and returns
// true when the device answered.
using DeviceMap = std::map<std::string, ADDPDeviceInfo>;  // FormatMac -> record
using Rediscover = std::function<bool(const MacAddress&, ADDPDeviceInfo*)>;
std::vector<DeviceResult> RunPlan(const std::vector<PlanLine>& lines, const DeviceMap& found, const char* password,
                                  unsigned jobs, const std::function<std::unique_ptr<DeviceLink>()>& makeLink,
                                  Clock& clock, const StopRequest& stop, const SequenceTiming& timing,
                                  Progress* progress, const std::function<void(const DeviceResult&)>& onDone,
                                  const Rediscover& rediscover = {}, unsigned threads = 0);

// The dry run: per line, found or not, and unchanged or what would change
// (outcome kUnchanged, kNotFound or kWouldChange).
std::vector<DeviceResult> DryRun(const std::vector<PlanLine>& lines, const DeviceMap& found);
// The same for one line.
DeviceResult DryRunOne(const PlanLine& line, const DeviceMap& found);
// The dry run with the devices the search missed asked for by MAC as
// RunPlan asks (on at most jobs threads); nothing but those requests goes out.
std::vector<DeviceResult> DryRun(const std::vector<PlanLine>& lines, const DeviceMap& found, unsigned jobs,
                                 const Rediscover& rediscover, Clock& clock, const SequenceTiming& timing);

bool Succeeded(Outcome outcome);           // applied or unchanged
const char* OutcomeName(Outcome outcome);  // "applied", "not found", ...
const char* OutcomeKey(Outcome outcome);   // for JSON: "applied", "notFound", ...
const char* StepKey(Step step);            // for JSON: "none", "command", ...

// The report's line for a device: MAC, outcome, time, its particulars and
// what was repeated or stayed unconfirmed; with its plan line also the
// line number and "before -> after".
std::string ReportLine(const DeviceResult& result, const PlanLine* line = nullptr);
// The dry run's line for a device.
std::string DryRunLine(const DeviceResult& result, const PlanLine& line);
// "64 devices in 25.3 s: 40 applied, 20 unchanged, 1 not found, ..."
std::string Summary(const std::vector<DeviceResult>& results, Millis elapsed, bool dryRun);
// The whole report (or dry run) as one JSON document.
std::string JsonReport(const std::vector<PlanLine>& lines, const std::vector<DeviceResult>& results, Millis elapsed,
                       bool dryRun, bool interrupted);

}  // namespace addpcli

#endif  // ADDP_CLI_APPLY_SEQUENCE_H
