// context.h - the state behind one ADDPHandle, and the functions the parts
// of the library share.
#ifndef ADDP_CONTEXT_H
#define ADDP_CONTEXT_H

#include <cstdint>
#include <vector>

#include "addp.h"
#include "platform/platform.h"
#include "platform/sync.h"
#include "result_queue.h"
#include "wire.h"

// How the search thread tells that answers are waiting.
enum class NotifyKind { None, Callback, Window, Event, RearmTimer };

struct ADDPContext {
  uint32_t magic = 0;
  int32_t lastErrorCode = 0;
  char lastErrorMessage[256] = {};
  uint32_t hopLimit = 64;
  uint32_t group = 0;  // network byte order
  uint16_t port = 2362;
  uint32_t commandPollMicros = 200000;

  bool searchRunning = false;
  bool asyncMode = false;
  addp::platform::Thread searchThread;
  uint32_t searchPollMicros = 200000;

  // Notification target, fixed before the search thread starts.
  NotifyKind notify = NotifyKind::None;
  ADDPSearchCallback callback = nullptr;
  ADDPWindow window = nullptr;
  uint32_t message = 0;
  ADDPEvent event = ADDP_NO_EVENT;
  uint32_t userValue = 0;

  addp::platform::AutoResetEvent stopSignal;
  uint32_t searchIdleMs = 5000;
  addp::platform::OneShotTimer searchTimer;
  addp::ResultQueue queue;
};

namespace addp {

inline constexpr char kMessageSucceeded[] = "Operation succeeded";
inline constexpr char kMessageTimedOut[] = "Operation timed out";

// Stores the code and at most 255 characters of message; a null message
// leaves the last error as it was.
void SetLastError(ADDPContext* context, int32_t code, const char* message);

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

  // Opens one socket per address, in order: bound to the address with port
  // 0, multicast interface and hop limit set, non-blocking (and, with
  // growBuffer, with the largest receive buffer the process may have). If
  // any of them fails, none stays open and the result is false.
  bool OpenInterfaces(const ADDPContext& context, const std::vector<uint32_t>& addresses, bool growBuffer);

  // Sends the datagram on every socket to the context's group and port.
  // True when every socket sent all of it.
  bool SendToGroup(const ADDPContext& context, const uint8_t* data, size_t size) const;

 private:
  std::vector<platform::Socket> sockets_;
};

// Search (search.cpp).
int32_t StartSyncSearch(ADDPContext* context, uint32_t idleMs, uint32_t totalMs);
// Starts an asynchronous search with the notification target already set.
int32_t StartAsyncSearch(ADDPContext* context);
// Ends a running search: cancels the timer, signals the thread, waits for it.
void StopRunningSearch(ADDPContext* context);

// Commands (commands.cpp).
int32_t GetDeviceInfo(ADDPContext* context, const MacAddress& device, ADDPDeviceInfo* info);
int32_t RunCommand(ADDPContext* context, const Request& request, uint16_t replyOperation, const MacAddress& device);

}  // namespace addp

#endif  // ADDP_CONTEXT_H
