// watch.h - "addp watch": the devices as they come and go. A round is one
// search (one discovery request per interface); the picture keeps what
// every device said last and turns each answer and each round's end into
// events: found, changed, gone. Nothing here touches the network or reads
// the clock itself: the loop takes both from its caller, so tests drive
// it on a clock of their own.
#ifndef ADDP_CLI_WATCH_H
#define ADDP_CLI_WATCH_H

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "addp.h"
#include "device_view.h"
#include "problems.h"

namespace addpcli {

using WallTime = std::chrono::system_clock::time_point;

// A device is gone when it has not answered this many rounds in a row.
inline constexpr int kMissedRoundsForGone = 3;

enum class WatchEventKind { kFound, kChanged, kGone };
const char* WatchEventName(WatchEventKind kind);  // "found", "changed", "gone"

struct WatchEvent {
  WatchEventKind kind = WatchEventKind::kFound;
  WallTime time{};
  ADDPDeviceInfo device{};  // as it is now (gone: as it was last seen)
  // The keys of the device's JSON object whose values changed
  // ("ipAddress", "subnetMask", "gatewayAddress", "dhcpEnabled", "hostName",
  // "productName", "interfaceAddress"), then "problems" when its problem
  // codes changed. found: empty, or for a device that comes back after it was
  // gone, what differs from when it went.
  std::vector<std::string> changed;
  Problems problems;  // its problems now
  // Before the event (changed, gone, and found after gone), so that a
  // filter can show the event of a device that leaves it.
  std::optional<ADDPDeviceInfo> before;
  Problems problemsBefore;
};

// What every device said last, by MAC address.
class DevicePicture {
 public:
  struct Entry {
    ADDPDeviceInfo record{};
    Problems problems;
    bool gone = false;
    int missed = 0;  // rounds in a row without an answer
    WatchEventKind lastEvent = WatchEventKind::kFound;
    WallTime lastEventTime{};
    // This round: answered at all, and through the interface whose
    // answers the record holds (its first one).
    bool seen = false, seenOnHome = false;
    std::optional<ADDPDeviceInfo> elsewhere;  // the last answer through another interface
  };

  explicit DevicePicture(int missedRoundsForGone = kMissedRoundsForGone) : missedForGone_(missedRoundsForGone) {}

  // One answer: found for a MAC not seen before or gone, changed when a
  // compared field differs; then changed for every other device whose
  // problems this alters (address-in-use).
  std::vector<WatchEvent> Answer(const ADDPDeviceInfo& answer, WallTime now);
  // The same for a batch (what one wait brought), in order, with the
  // problems judged once at the end.
  std::vector<WatchEvent> Answers(const std::vector<ADDPDeviceInfo>& answers, WallTime now);
  // The end of a round: gone for each device that has now missed
  // missedRoundsForGone rounds; a device that answered only through
  // another interface this round moves to it.
  std::vector<WatchEvent> EndRound(WallTime now);
  // The host's addresses, read at the start of each round: off-subnet
  // follows them.
  std::vector<WatchEvent> SetHostAddresses(const HostAddresses& addresses, WallTime now);

  // In the order the devices first answered.
  const std::vector<Entry>& Entries() const { return entries_; }
  size_t PresentCount() const;

 private:
  static uint64_t Key(const uint8_t mac[6]);
  Entry* Find(const uint8_t mac[6]);
  void Apply(const ADDPDeviceInfo& answer, WallTime now, std::vector<WatchEvent>* events);
  // Recomputes every present device's problems; a device whose problem
  // codes change gets "problems" added to its event in events, or a
  // changed event of its own.
  void Reassess(WallTime now, std::vector<WatchEvent>* events);
  WatchEvent MakeEvent(WatchEventKind kind, const Entry& entry, WallTime now) const;

  int missedForGone_;
  HostAddresses addresses_;
  std::vector<Entry> entries_;
  std::map<uint64_t, size_t> index_;  // MAC -> position in entries_
};

// The keys of the compared fields whose values differ between a and b.
std::vector<std::string> ChangedFields(const ADDPDeviceInfo& a, const ADDPDeviceInfo& b);

// "2027-01-05T04:30:00.125Z"
std::string IsoTime(WallTime time);

// One line of watch --json (without the line end):
// {"event": "found", "time": "...", "device": {...}, "changed": [...], "problems": [...]}
std::string WatchEventJson(const WatchEvent& event);

// Whether a filter shows the event: the device matches it now or matched
// it before the event.
bool FilterShows(const DeviceFilter& filter, const WatchEvent& event);

// The table watch keeps on a terminal, without line ends: a status line,
// the heading, a row per device the filter passes (gone ones for
// kGoneRowSeconds after they went), each row prefixed with its mark ("+"
// found, "*" changed, for kMarkSeconds after the event; "-" gone), then a
// line per problem, then notes. Rows come with their mark so the caller
// can set the look (bold, dim) where the terminal has one.
inline constexpr int kMarkSeconds = 10;
inline constexpr int kGoneRowSeconds = 60;
struct WatchFrameLine {
  enum class Look { kPlain, kNew, kChanged, kGone } look = Look::kPlain;
  std::string text;
};
std::vector<WatchFrameLine> WatchFrame(const DevicePicture& picture, const DeviceFilter& filter, WallTime now,
                                       const std::string& status, const std::vector<std::string>& notes);

// ---- the loop

// Where the rounds' answers come from: the library in the program, a
// script in tests.
class WatchSource {
 public:
  virtual ~WatchSource() = default;
  // Starts a round: sends one discovery request per interface. False
  // with a message on a local failure.
  virtual bool StartRound(std::string* error) = 0;
  // Ends the round's search.
  virtual void EndRound() = 0;
  // The answers that came since the last call.
  virtual std::vector<ADDPDeviceInfo> TakeAnswers() = 0;
  // The host's addresses now (the last ones when they cannot be read).
  virtual HostAddresses HostAddressesNow() = 0;
};

// The time the loop runs on.
class WatchClock {
 public:
  virtual ~WatchClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual WallTime WallNow() = 0;
  // Waits until `until`, or less when answers may be waiting; false when
  // the watch is to end (Ctrl-C).
  virtual bool WaitUntil(std::chrono::steady_clock::time_point until) = 0;
};

// What the loop reports to.
class WatchSink {
 public:
  virtual ~WatchSink() = default;
  virtual void Events(const std::vector<WatchEvent>& events, const DevicePicture& picture) = 0;
  // After each round (round counts from 1); nothingYet: no device has
  // answered since the watch started.
  virtual void RoundEnded(int round, const DevicePicture& picture, bool nothingYet) = 0;
  // Between waits, when nothing else is to be said (a sink that draws
  // less often than events come catches up here).
  virtual void Idle(const DevicePicture&) {}
};

// Runs rounds every interval until the clock says stop (returns 0), or a
// round cannot start (returns kExitLocalError after writing the message
// into *error). maxRounds > 0 ends after that many rounds (tests).
int RunWatchLoop(WatchSource& source, WatchClock& clock, WatchSink& sink, std::chrono::milliseconds interval,
                 std::string* error, int maxRounds = 0);

}  // namespace addpcli

#endif  // ADDP_CLI_WATCH_H
