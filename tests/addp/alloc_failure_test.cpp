// What the library does when memory runs out: each operation of a table is
// run again and again, each time in a fresh child process in which one
// allocation fails, the first, the second, and so on, until a run makes no
// more allocations than that. No run may end the process (an exception
// that leaves the library ends it in std::terminate), leak memory or a
// descriptor, or fail without saying why.
//
// The program replaces the global operator new and delete (all forms, the
// nothrow ones too), so every allocation of the C++ library and of this
// one passes through the counter below; it works beside the sanitizers,
// which keep their own allocator under these operators.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "context.h"
#include "net_support.h"

namespace {

// The allocation to fail, counted from the arming (-1: none), how many came
// since, whether the failure happened, and the allocations held.
std::atomic<long> g_failAt{-1};
std::atomic<long> g_seen{0};
std::atomic<bool> g_hit{false};
std::atomic<long> g_live{0};

void Arm(long failAt) {
  g_seen.store(0);
  g_hit.store(false);
  g_failAt.store(failAt);
}

void* Allocate(std::size_t size) noexcept {
  const long failAt = g_failAt.load(std::memory_order_relaxed);
  if (failAt >= 0 && g_seen.fetch_add(1) == failAt) {
    g_hit.store(true);
    return nullptr;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

using addptest::SimpleDevice;
using addptest::ToMac;

std::string Message(ADDPHandle h) {
  char text[256] = "";
  ADDPGetLastErrorMessage(h, text, sizeof text);
  return text;
}

// A failed call names its cause: a last error of code -1 whose message is
// not "Operation succeeded".
bool SaysWhy(ADDPHandle h, std::string* why) {
  const int32_t code = ADDPGetLastError(h);
  const std::string message = Message(h);
  if (code == -1 && !message.empty() && message != "Operation succeeded") return true;
  *why = "failed, with the last error " + std::to_string(code) + " \"" + message + "\"";
  return false;
}

// One operation from ADDPOpen to ADDPClose. True when its outcome is a
// success or a failure that says why (*why otherwise).
using Operation = std::function<bool(const MacAddress& device, std::string* why)>;

// A command's outcome: rc 0 (the simulator's devices answer 0), or -1 with
// the cause.
bool CommandOutcome(ADDPHandle h, int32_t rc, std::string* why) {
  if (rc == 0) return true;
  if (rc == -1) return SaysWhy(h, why);
  *why = "returned " + std::to_string(rc);
  return false;
}

template <typename Body>
bool WithHandle(std::string* why, Body body) {
  const ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  if (h == nullptr) return true;  // ADDPOpen's failure is NULL and nothing made
  const bool ok = body(h);
  ADDPClose(h);
  (void)why;
  return ok;
}

void ADDP_CALL Ignore(ADDPHandle, uint32_t) {}

struct OperationCase {
  const char* name;
  Operation run;
};

std::vector<OperationCase> Operations() {
  return {
      {"GetDeviceInfo",
       [](const MacAddress& device, std::string* why) {
         return WithHandle(why, [&](ADDPHandle h) {
           ADDPDeviceInfo info{};
           const int32_t rc = ADDPGetDeviceInfo(h, &device, &info);
           if (rc == 0 && std::memcmp(info.macAddress, device.bytes, 6) != 0) {
             *why = "another device's record";
             return false;
           }
           return CommandOutcome(h, rc, why);
         });
       }},
      {"RebootDevice",
       [](const MacAddress& device, std::string* why) {
         return WithHandle(why,
                           [&](ADDPHandle h) { return CommandOutcome(h, ADDPRebootDevice(h, &device, "dbps"), why); });
       }},
      {"SetNetwork",
       [](const MacAddress& device, std::string* why) {
         return WithHandle(why, [&](ADDPHandle h) {
           const int32_t rc = ADDPSetNetwork(h, &device, addptest::Ip(10, 0, 0, 1), addptest::Ip(255, 0, 0, 0),
                                             addptest::Ip(10, 0, 0, 254), "dbps");
           return CommandOutcome(h, rc, why);
         });
       }},
      {"SetDHCP",
       [](const MacAddress& device, std::string* why) {
         return WithHandle(why,
                           [&](ADDPHandle h) { return CommandOutcome(h, ADDPSetDHCP(h, &device, 1, "dbps"), why); });
       }},
      // Finds the device (1), fails with the cause (-1), or finds nothing
      // and says why (0 with the last error -1: its record was lost).
      {"SyncSearch",
       [](const MacAddress&, std::string* why) {
         return WithHandle(why, [&](ADDPHandle h) {
           const int32_t rc = ADDPStartSyncSearchEx(h, 50, 3000);
           if (rc == 1) return true;
           if (rc == -1 || rc == 0) return SaysWhy(h, why);
           *why = "returned " + std::to_string(rc);
           return false;
         });
       }},
      // Starts (or fails with the cause), and its stop leaves the device's
      // record or says why there is none.
      {"AsyncSearch",
       [](const MacAddress&, std::string* why) {
         return WithHandle(why, [&](ADDPHandle h) {
           if (ADDPStartAsyncSearchCallback(h, Ignore, 0) != 0) return SaysWhy(h, why);
           // Until the record is queued, or the search has failed or lost it.
           addptest::WaitFor(
               [h] {
                 return ADDPGetSearchResultCount(h) > 0 || h->searchFailure.load() != nullptr ||
                        h->droppedNoMemory.load() != 0;
               },
               3000);
           ADDPStopSearch(h);
           ADDPDeviceInfo records[2];
           if (ADDPGetSearchResults(h, records, 2) >= 1) return true;
           return SaysWhy(h, why);
         });
       }},
  };
}

size_t OpenDescriptors() {
  size_t n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
  }
  return n;
}

// The outcome of one run in a child process.
struct ChildRun {
  bool hit = false;   // the allocation to fail came
  std::string fault;  // empty: none
};

// checkLeaks: off for a process's first run, in which what is made once
// per process (the registry of handles) stays by design.
ChildRun RunInChild(const Operation& operation, const MacAddress& device, long failAt, bool checkLeaks) {
  int report[2];
  if (pipe(report) != 0) return {false, "no pipe"};
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = fork();
  if (pid < 0) return {false, "no child"};
  if (pid == 0) {
    close(report[0]);
    const size_t files = OpenDescriptors();
    const long live = g_live.load();
    std::string why;
    Arm(failAt);
    const bool ok = operation(device, &why);
    const bool hit = g_hit.load();
    Arm(-1);
    std::string fault;
    if (!ok) fault = why;
    // What the run allocated was freed (a string made after the check
    // does not count).
    const long leaked = g_live.load() - live;
    if (checkLeaks && fault.empty() && leaked != 0) fault = std::to_string(leaked) + " allocations were not freed";
    if (checkLeaks && fault.empty() && OpenDescriptors() != files) fault = "a descriptor was left open";
    const std::string line = std::string(hit ? "1" : "0") + fault;
    (void)!write(report[1], line.data(), line.size());
    _exit(0);
  }
  close(report[1]);
  std::string line;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return {true, "the process was ended by signal " + std::to_string(WTERMSIG(status))};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line.empty()) {
    return {true, "the process ended with status " + std::to_string(WEXITSTATUS(status))};
  }
  return {line[0] == '1', line.substr(1)};
}

// The simulator runs in a process of its own, so that this one has no
// thread of its own when it forks its children (the thread sanitizer
// refuses threads in a child forked from a process with several).
class SimulatorProcess {
 public:
  explicit SimulatorProcess(const devsim::DeviceConfig& config) {
    int ready[2];
    if (pipe(ready) != 0) return;
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      devsim::Simulator sim;
      std::string why;
      const bool started = sim.Start(&why);
      if (started) sim.AddDevice(config);
      const char ok = started ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = 'n';
    ok_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
  }
  ~SimulatorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Every allocation point of every operation, one failing at a time.
// Fails allocation 0, 1, ... of one operation until a run makes fewer;
// returns the number of points.
long EveryPoint(const OperationCase& c, const MacAddress& device, bool checkLeaks) {
  // The most points a run may have (a bound on the loop, not a figure).
  constexpr long kMostPoints = 5000;
  long point = 0;
  int failures = 0;
  for (; point < kMostPoints; ++point) {
    const ChildRun run = RunInChild(c.run, device, point, checkLeaks);
    if (!run.fault.empty()) {
      ADD_FAILURE() << "allocation " << point << ": " << run.fault;
      if (++failures >= 5) break;
    }
    if (!run.hit) break;  // the run made fewer allocations: all points done
  }
  EXPECT_LT(point, kMostPoints);
  return point;
}

TEST(AllocationFailure, EveryPointOfEveryOperationFailsCleanlyWithItsCause) {
  devsim::DeviceConfig config = SimpleDevice(1);
  config.rebootSilence = std::chrono::milliseconds(0);
  const SimulatorProcess sim(config);
  ASSERT_TRUE(sim.ok());
  const MacAddress device = ToMac(config.mac);
  const std::vector<OperationCase> operations = Operations();
  // A process's first call: what is made once per process fails too.
  for (const OperationCase& c : operations) {
    SCOPED_TRACE(std::string("first in the process: ") + c.name);
    std::printf("%s, first in the process: %ld allocation points\n", c.name, EveryPoint(c, device, false));
  }
  for (const OperationCase& c : operations) {
    SCOPED_TRACE(c.name);
    // Once in this process first: whatever is made once per process exists
    // before the children count, and the operation works.
    std::string why;
    ASSERT_TRUE(c.run(device, &why)) << why;
    std::printf("%s: %ld allocation points\n", c.name, EveryPoint(c, device, true));
  }
}

}  // namespace
