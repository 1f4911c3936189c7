/*
 * Turns repeated search rounds into found, changed and gone events and into the lines of a live
 * table. RunWatchLoop feeds a DevicePicture in a fixed order, host addresses, answers, end of
 * round, and hands the resulting events to the sink. The picture holds one entry per MAC address
 * and marks it gone instead of erasing it, since index_ stores positions in entries_. Whatever
 * yields events goes through Reassess, because a change in one device can give another a problem
 * or take one away.
 */
#include "watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli_support.h"
#include "text_width.h"

namespace addpcli {
namespace {

// The comparison stops at the terminating null, so leftover bytes behind it are no change.
bool SameText(const char* a, const char* b) { return std::strncmp(a, b, 256) == 0; }

void AddOnce(std::vector<std::string>* list, const std::string& key) {
  if (std::find(list->begin(), list->end(), key) == list->end()) list->push_back(key);
}

}  // namespace

const char* WatchEventName(WatchEventKind kind) {
  switch (kind) {
    case WatchEventKind::kFound: return "found";
    case WatchEventKind::kChanged: return "changed";
    case WatchEventKind::kGone: return "gone";
  }
  return "";
}

std::vector<std::string> ChangedFields(const ADDPDeviceInfo& a, const ADDPDeviceInfo& b) {
  std::vector<std::string> out;
  // A field has changed when it appears, disappears, or is present in both with another value.
  // Absent from both is no change, whatever the bytes hold.
  const auto field = [&](const char* key, uint32_t bit, bool sameValue) {
    const bool inA = (a.presentFields & bit) != 0, inB = (b.presentFields & bit) != 0;
    if (inA != inB || (inA && !sameValue)) out.push_back(key);
  };
  field("ipAddress", ADDP_FIELD_IP, a.ipAddress == b.ipAddress);
  field("subnetMask", ADDP_FIELD_MASK, a.subnetMask == b.subnetMask);
  field("gatewayAddress", ADDP_FIELD_GATEWAY, a.gatewayAddress == b.gatewayAddress);
  // Compared as on or off, so 0 and 2 count as equal.
  field("dhcpEnabled", ADDP_FIELD_DHCP, (a.dhcpEnabled == 1) == (b.dhcpEnabled == 1));
  field("hostName", ADDP_FIELD_HOST_NAME, SameText(a.hostName, b.hostName));
  field("productName", ADDP_FIELD_PRODUCT_NAME, SameText(a.productName, b.productName));
  return out;
}

uint64_t DevicePicture::Key(const uint8_t mac[6]) {
  uint64_t key = 0;
  // The first byte ends up highest: 02:00:00:00:01:0a becomes 0x02000000010a. Six bytes fit in 64
  // bits, so two different MACs never share a key.
  for (int i = 0; i < 6; ++i) key = key << 8 | mac[i];
  return key;
}

// The pointer goes into entries_ and must not be kept across an added entry, which may move them
// all.
DevicePicture::Entry* DevicePicture::Find(const uint8_t mac[6]) {
  const auto it = index_.find(Key(mac));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

size_t DevicePicture::PresentCount() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.gone; }));
}

// Copies the entry as it stands, so a caller reporting a new record must replace event.device and
// fill before, problemsBefore and changed itself.
WatchEvent DevicePicture::MakeEvent(WatchEventKind kind, const Entry& entry, WallTime now) const {
  WatchEvent event;
  event.kind = kind;
  event.time = now;
  event.device = entry.record;
  event.problems = entry.problems;
  return event;
}

void DevicePicture::Reassess(WallTime now, std::vector<WatchEvent>* events) {
  std::vector<ADDPDeviceInfo> present;
  // owners[i] is the entry behind present[i] and found[i]. Gone devices are left out, so an
  // address-in-use ends when the other holder goes.
  std::vector<Entry*> owners;
  for (Entry& e : entries_) {
    if (e.gone) continue;
    present.push_back(e.record);
    owners.push_back(&e);
  }
  const std::vector<Problems> found = FindProblems(present, addresses_);
  for (size_t i = 0; i < owners.size(); ++i) {
    Entry& e = *owners[i];
    // A text that follows an address the event already names (a new
    // address, a third device on a shared one) is no change of its own.
    if (ProblemCodeList(found[i]) == ProblemCodeList(e.problems)) {
      // The codes are equal, but the text is still refreshed so that the table shows the current
      // addresses.
      e.problems = found[i];
      continue;
    }
    // Joins an event the device already has in this batch, so that it does not get a second one
    // for its problems. The loop runs to the end, so the latest event is taken.
    WatchEvent* own = nullptr;
    for (WatchEvent& ev : *events)
      if (ev.kind != WatchEventKind::kGone && std::memcmp(ev.device.macAddress, e.record.macAddress, 6) == 0) own = &ev;
    if (!own) {
      // Reached when another device or the host caused the difference: B takes A's address, and A,
      // itself unchanged, gets an event listing only "problems". own is taken after the push,
      // which may move the events.
      events->push_back(MakeEvent(WatchEventKind::kChanged, e, now));
      own = &events->back();
      own->before = e.record;
      own->problemsBefore = e.problems;
    }
    // A device seen for the first time has no earlier problems to differ from.
    if (own->before) AddOnce(&own->changed, "problems");
    e.problems = found[i];
  }
  // Every event carries its device's problems as they are now.
  for (WatchEvent& ev : *events) {
    // Gone devices are found here too and keep their last problems. The kind and time stored now
    // drive the marks in WatchFrame.
    if (Entry* e = Find(ev.device.macAddress)) {
      ev.problems = e->problems;
      e->lastEvent = ev.kind;
      e->lastEventTime = now;
    }
  }
}

std::vector<WatchEvent> DevicePicture::Answer(const ADDPDeviceInfo& answer, WallTime now) {
  return Answers({answer}, now);
}

std::vector<WatchEvent> DevicePicture::Answers(const std::vector<ADDPDeviceInfo>& answers, WallTime now) {
  std::vector<WatchEvent> events;
  // All answers go in before the single reassessment, so two devices that swap addresses within
  // one batch are not reported as sharing one.
  for (const ADDPDeviceInfo& answer : answers) Apply(answer, now, &events);
  // Problems follow only from what an event reports (a new device, a
  // changed field, another interface), so a round of unchanged answers
  // costs no reassessment.
  if (!events.empty()) Reassess(now, &events);
  return events;
}

void DevicePicture::Apply(const ADDPDeviceInfo& answer, WallTime now, std::vector<WatchEvent>* events) {
  Entry* e = Find(answer.macAddress);
  if (!e) {
    Entry fresh;
    fresh.record = answer;
    fresh.seen = fresh.seenOnHome = true;
    // The size before the push is the position the new entry is about to get.
    index_[Key(answer.macAddress)] = entries_.size();
    entries_.push_back(fresh);
    events->push_back(MakeEvent(WatchEventKind::kFound, entries_.back(), now));
  } else if (e->gone) {
    // A returning device is found again but carries its last known record as before, so the event
    // lists what changed while it was away. The interface is compared separately because
    // ChangedFields does not look at it.
    WatchEvent event = MakeEvent(WatchEventKind::kFound, *e, now);
    event.before = e->record;
    event.problemsBefore = e->problems;
    event.changed = ChangedFields(e->record, answer);
    if (answer.interfaceAddress != e->record.interfaceAddress) event.changed.push_back("interfaceAddress");
    e->record = answer;
    e->gone = false;
    e->missed = 0;
    e->seen = e->seenOnHome = true;
    e->elsewhere.reset();
    event.device = answer;
    events->push_back(event);
  } else if (answer.interfaceAddress == e->record.interfaceAddress) {
    e->seen = e->seenOnHome = true;
    std::vector<std::string> changed = ChangedFields(e->record, answer);
    if (!changed.empty()) {
      WatchEvent event = MakeEvent(WatchEventKind::kChanged, *e, now);
      event.before = e->record;
      event.problemsBefore = e->problems;
      event.changed = std::move(changed);
      event.device = answer;
      events->push_back(event);
    }
    // Stored even without an event, so that fields ChangedFields ignores stay current.
    e->record = answer;
  } else {
    // The same device through a second interface: it is alive, but its
    // record stays with the first, so the two never take turns.
    e->seen = true;
    // Only parked here; EndRound adopts it if the home interface stayed silent for the whole
    // round. With several other interfaces, the last answer is kept.
    e->elsewhere = answer;
  }
}

std::vector<WatchEvent> DevicePicture::EndRound(WallTime now) {
  std::vector<WatchEvent> events;
  for (Entry& e : entries_) {
    if (e.gone) continue;
    if (!e.seen) {
      // Counts silent rounds in a row: with a limit of 3, the third one reports the device gone,
      // while an answer in between starts the count again.
      if (++e.missed >= missedForGone_) {
        WatchEvent event = MakeEvent(WatchEventKind::kGone, e, now);
        event.before = e.record;
        event.problemsBefore = e.problems;
        events.push_back(event);
        e.gone = true;
      }
    } else {
      e.missed = 0;
      // The device answered, but only through another interface, so its record moves there and the
      // event names interfaceAddress besides any changed field.
      if (!e.seenOnHome && e.elsewhere) {
        WatchEvent event = MakeEvent(WatchEventKind::kChanged, e, now);
        event.before = e.record;
        event.problemsBefore = e.problems;
        event.changed = ChangedFields(e.record, *e.elsewhere);
        event.changed.push_back("interfaceAddress");
        event.device = *e.elsewhere;
        e.record = *e.elsewhere;
        events.push_back(event);
      }
    }
    // Cleared for gone-in-this-round and answering entries alike, so that the next round starts
    // with nothing seen.
    e.seen = e.seenOnHome = false;
    e.elsewhere.reset();
  }
  if (!events.empty()) Reassess(now, &events);
  return events;
}

std::vector<WatchEvent> DevicePicture::SetHostAddresses(const HostAddresses& addresses, WallTime now) {
  std::vector<WatchEvent> events;
  // The comparison depends on order, so a merely reordered table is reassessed too; that yields no
  // event unless a device's codes differ.
  if (addresses == addresses_) return events;
  addresses_ = addresses;
  Reassess(now, &events);
  return events;
}

std::string IsoTime(WallTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Division truncates toward zero, so times before 1970 need one second less: -1 ms gives second
  // -1 and 999 ms, while 1500 ms gives 1 and 500.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
  std::tm tm{};
#if defined(_WIN32)
  gmtime_s(&tm, &seconds);
#else
  gmtime_r(&seconds, &tm);
#endif
  char text[96];  // room for any int the fields could hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return text;
}

std::string WatchEventJson(const WatchEvent& event) {
  std::string changed = "[";
  for (size_t i = 0; i < event.changed.size(); ++i) changed += (i ? ", " : "") + JsonString(event.changed[i]);
  changed += "]";
  return "{\"event\": " + JsonString(WatchEventName(event.kind)) + ", \"time\": " + JsonString(IsoTime(event.time)) +
         ", \"device\": " + DeviceJson(event.device) + ", \"changed\": " + changed +
         ", \"problems\": " + ProblemsJson(event.problems) + "}";
}

bool FilterShows(const DeviceFilter& filter, const WatchEvent& event) {
  if (filter.Matches(event.device, event.problems)) return true;
  // The earlier state counts as well, so a device that moves out of the filter, say from a
  // matching subnet to another, still shows the event of its leaving.
  return event.before && filter.Matches(*event.before, event.problemsBefore);
}

std::vector<WatchFrameLine> WatchFrame(const DevicePicture& picture, const DeviceFilter& filter, WallTime now,
                                       const std::string& status, const std::vector<std::string>& notes) {
  using Look = WatchFrameLine::Look;
  std::vector<std::string> heading = DeviceTableHeading();
  // The mark gets a column of its own with an empty heading; the cells of each row are shifted in
  // the same way below.
  heading.insert(heading.begin(), "");
  TextTable table(heading);
  std::vector<Look> looks;
  std::string problemLines;
  std::vector<std::string> problemTexts;
  for (const DevicePicture::Entry& e : picture.Entries()) {
    if (!filter.Matches(e.record, e.problems)) continue;
    const auto since = now - e.lastEventTime;
    Look look = Look::kPlain;
    const char* mark = " ";
    if (e.gone) {
      // The row is dropped after a while, but the entry stays in the picture, so a later answer
      // still counts as a return.
      if (since > std::chrono::seconds(kGoneRowSeconds)) continue;
      look = Look::kGone, mark = "-";
    } else if (since <= std::chrono::seconds(kMarkSeconds)) {
      if (e.lastEvent == WatchEventKind::kFound) look = Look::kNew, mark = "+";
      if (e.lastEvent == WatchEventKind::kChanged) look = Look::kChanged, mark = "*";
    }
    std::vector<std::string> cells = DeviceTableCells(e.record, e.problems);
    cells.insert(cells.begin(), mark);
    table.AddRow(std::move(cells));
    // Pushed only together with a row, so looks[i] belongs to row i.
    looks.push_back(look);
    if (!e.gone)
      for (const Problem& p : e.problems)
        problemTexts.push_back("  " + FormatMac(e.record.macAddress) + "  " + ProblemCodeName(p.code) + ": " +
                               PlainText(p.text));
  }
  std::vector<WatchFrameLine> frame;
  frame.push_back({Look::kPlain, status});
  const std::vector<std::string> lines = table.Lines();
  if (table.RowCount() > 0)
    for (size_t i = 0; i < lines.size(); ++i) frame.push_back({i == 0 ? Look::kPlain : looks[i - 1], lines[i]});
  if (!problemTexts.empty()) frame.push_back({Look::kPlain, "Problems:"});
  for (const std::string& p : problemTexts) frame.push_back({Look::kPlain, p});
  for (const std::string& n : notes) frame.push_back({Look::kPlain, n});
  return frame;
}

int RunWatchLoop(WatchSource& source, WatchClock& clock, WatchSink& sink, std::chrono::milliseconds interval,
                 std::string* error, int maxRounds) {
  DevicePicture picture;
  const auto report = [&](const std::vector<WatchEvent>& events) {
    if (!events.empty()) sink.Events(events, picture);
  };
  const auto drain = [&] { report(picture.Answers(source.TakeAnswers(), clock.WallNow())); };
  bool anything = false;
  auto roundStart = clock.Now();
  for (int round = 1; maxRounds <= 0 || round <= maxRounds; ++round) {
    report(picture.SetHostAddresses(source.HostAddressesNow(), clock.WallNow()));
    // A round that cannot start ends the watch, with the reason left in error and no EndRound call
    // on the source.
    if (!source.StartRound(error)) return kExitLocalError;
    const auto end = roundStart + interval;
    bool stop = false;
    for (;;) {
      // Drained before the deadline is tested, so even a round whose time is already up handles
      // waiting answers. WaitUntil may return early; the loop then simply comes round again.
      drain();
      sink.Idle(picture);
      if (clock.Now() >= end) break;
      if (!clock.WaitUntil(end)) {
        stop = true;
        break;
      }
    }
    source.EndRound();
    // Picks up answers that arrived until the search ended, before the picture counts anyone as
    // silent.
    drain();
    // Leaves before picture.EndRound, because a round cut short must not count as a missed one.
    if (stop) return kExitOk;
    report(picture.EndRound(clock.WallNow()));
    anything = anything || !picture.Entries().empty();
    sink.RoundEnded(round, picture, !anything);
    // Rounds keep to their schedule (ending a search takes a moment); after
    // one that ran far late, the next starts at once.
    const auto now = clock.Now();
    // With an interval of 10 s and an end at 20 s, finishing at 21 s keeps the start at 20 s;
    // finishing at 26 s is past 25 s, so the next round counts from 26 s.
    roundStart = now > end + interval / 2 ? now : end;
  }
  return kExitOk;
}

}  // namespace addpcli
