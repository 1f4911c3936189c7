// context.h - the state behind one ADDPHandle, and the functions the parts
// of the library share.
#ifndef ADDP_CONTEXT_H
#define ADDP_CONTEXT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "addp.h"
#include "platform/platform.h"
#include "platform/sync.h"
#include "result_queue.h"
#include "test_seams.h"
#include "wire.h"

// How the search thread tells that answers are waiting.
enum class NotifyKind { None, Callback, Window, Event, RearmTimer };

struct ADDPContext {
  uint32_t magic = 0;
  // The last error, written and read whole under its lock (any number of
  // calls on the handle may run at once, see addp.h).
  addp::platform::RecursiveLock lastErrorLock;
  int32_t lastErrorCode = 0;
  char lastErrorMessage[256] = {};
  uint32_t hopLimit = 64;
  uint32_t group = 0;  // network byte order
  uint16_t port = 2362;
  uint32_t commandPollMicros = 200000;

  // Guards the search's state: searchRunning, asyncMode, the notification
  // target and searchIdleMs, which a start sets before the thread starts
  // (the thread reads them unlocked: they do not change while it runs),
  // and the generations below. Held while a start launches the thread,
  // never while anyone waits for the thread.
  addp::platform::RecursiveLock searchLock;
  bool searchRunning = false;
  bool asyncMode = false;
  // Counts the searches launched; joinedGeneration is the last one whose
  // thread was waited for (under joinMutex), so that of several stops of
  // one search none waits for the thread of a search started after it.
  uint64_t searchGeneration = 0;
  uint64_t joinedGeneration = 0;
  addp::platform::Thread searchThread;
  // The thread running the search callback while it runs, else none: a
  // call from inside the callback is one made on this thread while the
  // callback is in progress (a thread that gets the same identity after
  // the search thread ended is not inside it).
  std::atomic<addp::platform::ThreadId> callbackThread{};
  uint32_t searchPollMicros = 200000;

  // Notification target, fixed before the search thread starts.
  NotifyKind notify = NotifyKind::None;
  ADDPSearchCallback callback = nullptr;
  ADDPWindow window = nullptr;
  uint32_t message = 0;
  ADDPEvent event = ADDP_NO_EVENT;
  uint32_t userValue = 0;

  // The stop signal: the flag says a stop was asked for, the wake-up ends
  // the search thread's wait at once. The wake-up is made by ADDPOpen.
  std::atomic<bool> stopRequested{false};
  addp::platform::Wakeup stopWakeup = addp::platform::kNoWakeup;

  // A close from inside the search callback (api.cpp). The callback's
  // ADDPClose only marks the handle closing and ends the search; the handle
  // stays in the registry, so its value is not given out again, until the
  // owner's own ADDPClose. The fields below are guarded by the registry's
  // lock.
  // Set by ADDPClose on the search thread: every call on the handle but
  // ADDPStopSearch and ADDPClose fails from then on as for an invalid one.
  bool closing = false;
  // Calls on the handle in progress on other threads (a stop waiting for
  // the search thread, say).
  int uses = 0;
  // The owner's ADDPClose came: the handle is invalid for every call but a
  // stop or close (which wait for the search thread), and the last call
  // that still uses the context takes it out of the registry and frees it.
  bool released = false;
  // Set with released, read by a search start under the search lock
  // (which must not take the registry's lock).
  std::atomic<bool> closeRequested{false};
  // A closing handle's search thread ended while no call used the context:
  // it let go of itself and freed all but the context's own bytes (the
  // queue, the wake-up, the socket layer); the owner's ADDPClose frees the
  // rest.
  bool retired = false;
  // A closing handle's search thread has ended.
  bool searchEnded = false;
  // Serialises waiting for the search thread, so that of two calls that
  // wait for it at once neither returns before it has ended.
  addp::platform::RecursiveLock joinMutex;

  uint32_t searchIdleMs = 5000;
  addp::platform::OneShotTimer searchTimer;
  addp::ResultQueue queue;
  // Accepted answers of the current (or last) search dropped because the
  // queue held QueueCap() records or queueByteCap bytes (for a synchronous
  // search: distinct devices lost).
  std::atomic<uint64_t> droppedPastCap{0};
  // Accepted answers of the current (or last) search lost because memory
  // for their records could not be had.
  std::atomic<uint64_t> droppedNoMemory{0};
  // Interface addresses the current (or last) search left out: more than a
  // search takes (platform::kMaxWaitSockets).
  std::atomic<uint32_t> interfacesLeftOut{0};
  // Datagrams the system dropped on the search's sockets because their
  // receive buffers were full, read when the search ends (0 where the
  // system keeps no such count per socket: Windows).
  std::atomic<uint64_t> droppedBySystem{0};
  // Why the last search could not run (no socket, no interface list), or
  // null: recorded as the last error when the search ends.
  std::atomic<const char*> searchFailure{nullptr};
  // The most bytes of records the queue holds (the most records: QueueCap()).
  size_t queueByteCap = addp::ResultQueue::kDefaultByteCap;
  // What tests and benches change (test_seams.h); null on a program's handle.
  std::unique_ptr<addp::TestSeams> testSeams;

  uint32_t QueueCap() const { return testSeams ? testSeams->queueCap : ADDP_RESULT_QUEUE_CAP; }
  // Limit on the receive buffer each search socket asks for; 0: none.
  uint32_t ReceiveBufferLimit() const { return testSeams ? testSeams->receiveBufferLimit : 0; }
};

namespace addp {

inline constexpr char kMessageSucceeded[] = "Operation succeeded";
inline constexpr char kMessageTimedOut[] = "Operation timed out";
// Local failures of a command (last error code -1).
inline constexpr char kMessageAllDevices[] = "A command needs one device's MAC address, not the all-devices address";
inline constexpr char kMessageNoInterface[] = "No network interface is up";
inline constexpr char kMessageInterfaceList[] = "The network interfaces could not be listed";
inline constexpr char kMessageSocket[] = "A network socket could not be opened";
inline constexpr char kMessageSend[] = "The request could not be sent";
inline constexpr char kMessageWait[] = "Waiting for the reply failed";
inline constexpr char kMessagePasswordTooLong[] = "The password is longer than 255 bytes";
inline constexpr char kMessageNoThread[] = "The search thread could not be started";
inline constexpr char kMessageNoMemory[] = "Memory for the search could not be had";
// What a running search records at its first dropped answer.
inline constexpr char kMessageQueueFull[] = "The result queue is full: answers are being dropped";
inline constexpr char kMessageDroppingNoMemory[] = "Out of memory: answers are being dropped";
// Memory ran out on this side (an allocation failed inside a call or on the
// search thread).
inline constexpr char kMessageOutOfMemory[] = "Out of memory";
// Any other failure thrown inside the library (a system error of the C++
// library's threads or locks).
inline constexpr char kMessageInternal[] = "An internal operation of the library failed";

// Frees a context that is no longer in the registry: the queued records,
// the stop signal, the context, and its start of the socket layer (what a
// retired context still holds).
void DestroyContext(ADDPContext* context);
// Waits until the search thread has ended, if it runs or has ended and
// nobody waited for it yet. Safe from two threads at once.
void JoinSearchThread(ADDPContext* context);

// The contexts in the registry (open handles, and closed ones whose owner
// has not closed them yet): for tests.
int OpenContextCountForTesting();

// Stores the code and at most 255 characters of message; a null message
// leaves the last error as it was. Any thread, under the last error's lock.
void SetLastError(ADDPContext* context, int32_t code, const char* message);
// A copy of the whole last error.
int32_t GetLastErrorCopy(ADDPContext* context, char* message, size_t size);

// Whether the caller runs inside the handle's search callback.
inline bool InCallback(const ADDPContext* context) {
  return context->callbackThread.load(std::memory_order_acquire) == platform::CurrentThreadId();
}

// Open sockets, closed when the set goes out of scope.
class SocketSet {
 public:
  SocketSet() = default;
  ~SocketSet() { CloseAll(); }
  SocketSet(const SocketSet&) = delete;
  SocketSet& operator=(const SocketSet&) = delete;

  void CloseAll();
  const std::vector<platform::Socket>& sockets() const { return sockets_; }
  bool empty() const { return sockets_.empty(); }

  // Opens one socket per address, in order: bound to the address and a
  // port of the receive range (addp_receive_ports.h), multicast interface
  // and hop limit set, non-blocking. If any of them
  // fails, none stays open and the result is false.
  bool OpenInterfaces(const ADDPContext& context, const std::vector<uint32_t>& addresses);

  // The search's sockets: as OpenInterfaces, and where the system spreads
  // datagrams over sockets sharing a port, up to `perInterface` sockets per
  // address on the first one's port, so a burst of answers fills several
  // buffers instead of one. The sockets of one address form a group of
  // their own: no other socket, of this process or another, shares their
  // port (see net.cpp). Each asks for an equal share of the search's
  // receive buffer budget. Only the first socket of each address sends.
  bool OpenSearchSockets(const ADDPContext& context, const std::vector<uint32_t>& addresses, size_t perInterface);

  // The first socket of each interface, the one that sends.
  const std::vector<platform::Socket>& senders() const { return senders_; }

  // Sends the datagram to the context's group and port once per interface.
  // Returns the number of interfaces whose socket sent all of it.
  size_t SendToGroup(const ADDPContext& context, const uint8_t* data, size_t size) const;

 private:
  bool Open(const ADDPContext& context, uint32_t address, uint16_t port, bool* share, uint32_t receiveBuffer,
            platform::Socket* out);
  bool OpenGroup(const ADDPContext& context, uint32_t address, size_t members, uint32_t receiveBuffer);
  // Appends s to list; closes s and passes the bad_alloc on when there is
  // no memory to hold it.
  static void Keep(std::vector<platform::Socket>* list, platform::Socket s);
  std::vector<platform::Socket> sockets_;
  std::vector<platform::Socket> senders_;  // the first socket of each interface
  std::vector<platform::Socket> guards_;   // keep other sockets off a group's port (net.cpp)
};

// Search (search.cpp).
int32_t StartSyncSearch(ADDPContext* context, uint32_t idleMs, uint32_t totalMs);
// What an asynchronous search notifies.
struct NotifyTarget {
  NotifyKind kind = NotifyKind::None;
  ADDPSearchCallback callback = nullptr;
  ADDPWindow window = nullptr;
  uint32_t message = 0;
  ADDPEvent event = ADDP_NO_EVENT;
  uint32_t userValue = 0;
};
// Starts an asynchronous search that notifies target; -1 while a search
// runs.
int32_t StartAsyncSearch(ADDPContext* context, const NotifyTarget& target);
// Ends a running search (only an asynchronous one with onlyAsync): makes a
// synchronous search's wait end, signals the thread and waits for it. Any
// number of threads may stop one search at once; each returns once its
// thread has ended.
void StopRunningSearch(ADDPContext* context, bool onlyAsync);
// ADDPClose on the search thread (from inside the callback): the thread
// ends after the callback returns. Called with the registry's lock held.
void CloseFromCallback(ADDPContext* context);
// The end of a search thread whose callback closed the handle: retires the
// context when no call uses it, and leaves the waiting to those that do
// (api.cpp).
void EndClosedSearchThread(ADDPContext* context);

// What the search thread reads with: room for one batch of datagrams and
// the records made of them.
class SearchReader {
 public:
  // Datagrams read from a socket per system call.
  static constexpr size_t kBatch = 32;
  // The most datagrams read from one socket in one receive cycle (see
  // search.cpp).
  static constexpr size_t kPerSocketPerCycle = 16 * kBatch;

  SearchReader();
  bool ok() const { return buffers_ != nullptr && answers_ != nullptr; }
  // Reads the datagrams waiting on one search socket, at most
  // kPerSocketPerCycle, and queues the accepted answers a batch at a time.
  // Returns false when a stop was asked for meanwhile. Used by the search
  // thread, and by the fuzzer.
  bool Drain(ADDPContext* context, platform::Socket socket);

 private:
  std::unique_ptr<uint8_t[]> buffers_;
  std::unique_ptr<ADDPAnswer[]> answers_;  // one per datagram of a batch
  platform::ReceivedDatagram received_[kBatch];
  const ADDPDeviceInfo* accepted_[kBatch];
};

// Commands (commands.cpp).
// False, with the last error recorded, for a password longer than 255 bytes.
bool CheckPassword(ADDPContext* context, const char* password);
int32_t GetDeviceInfo(ADDPContext* context, const MacAddress& device, ADDPDeviceInfo* info);
int32_t RunCommand(ADDPContext* context, const Request& request, uint16_t replyOperation, const MacAddress& device);

}  // namespace addp

#endif  // ADDP_CONTEXT_H
