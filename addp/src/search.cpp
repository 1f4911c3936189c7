// search.cpp - the search thread, and starting and stopping a search.
#include <algorithm>
#include <memory>
#include <new>
#include <span>

#include "context.h"

namespace addp {

namespace {

// Datagrams read from a socket per system call.
constexpr size_t kBatch = 32;
// The most datagrams read from one socket in one receive cycle. A socket
// that still holds more is read again in the next cycle, which follows at
// once (its wait finds it readable). The bound keeps a flood on one socket
// from holding the thread: the stop signal is looked at between batches,
// and the other sockets and the notification get their turn.
constexpr size_t kPerSocketPerCycle = 16 * kBatch;
// Sockets sharing one port per interface address, where the system spreads
// datagrams over them (see SocketSet::OpenSearchSockets). Each has its own
// receive buffer, so a burst is spread over this many buffers.
constexpr size_t kSocketsPerInterface = 32;

void Notify(ADDPContext* context) {
  switch (context->notify) {
    case NotifyKind::Callback:
      context->callback(context, context->userValue);
      break;
    case NotifyKind::Window:
      platform::WindowPost(context->window, context->message, 0, static_cast<intptr_t>(context->userValue));
      break;
    case NotifyKind::Event:
      platform::EventSet(context->event);
      break;
    case NotifyKind::RearmTimer:
      // Each notification of a synchronous search moves its end to the
      // idle time from now.
      if (context->searchIdleMs != ADDP_INFINITE) context->searchTimer.ArmRelative(context->searchIdleMs);
      break;
    case NotifyKind::None:
      break;
  }
}

bool StopAsked(const ADDPContext* context) { return context->stopRequested.load(std::memory_order_acquire); }

// Reads at most kPerSocketPerCycle datagrams waiting on one socket and
// queues the accepted answers. A rejected datagram is dropped and the
// reading goes on, so a bad datagram in a burst does not hold up the good
// ones behind it. Returns false when a stop was asked for meanwhile.
bool DrainSocket(ADDPContext* context, platform::Socket socket, uint8_t* buffers,
                 platform::ReceivedDatagram* received) {
  uint32_t local = 0;
  const bool haveLocal = platform::UdpLocalAddress(socket, &local);
  ADDPAnswer scratch;
  for (size_t read = 0; read < kPerSocketPerCycle;) {
    if (StopAsked(context)) return false;
    const size_t got = platform::UdpReceiveBatch(socket, buffers, kReceiveBufferSize, kBatch, received);
    if (got == 0) break;
    read += got;
    if (!haveLocal) continue;  // answers on a socket of unknown address are not accepted
    for (size_t i = 0; i < got; ++i) {
      if (received[i].truncated || received[i].length == 0) continue;
      const std::span<const uint8_t> datagram(buffers + i * kReceiveBufferSize, received[i].length);
      if (!ParseDatagram(context->magic, datagram, kOpDiscoveryReply, &scratch)) continue;
      if (!AnswerMatches(scratch, kAllDevices)) continue;
      scratch.info.interfaceAddress = local;
      // Past the queue's cap, and when memory for a queue entry cannot be
      // had, the answer is dropped.
      if (context->queue.Count() >= static_cast<int>(context->queueCap)) {
        context->droppedPastCap.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      auto* answer = new (std::nothrow) ADDPAnswer(scratch);
      if (answer == nullptr) continue;
      if (!context->queue.Append(answer, !context->asyncMode)) delete answer;
    }
  }
  return !StopAsked(context);
}

void RunSearch(ADDPContext* context) {
  SocketSet sockets;
  std::vector<uint32_t> addresses;
  if (!platform::ListInterfaceAddresses(&addresses)) return;
  const size_t perInterface = addresses.empty() ? 1 : std::max<size_t>(1, std::min(kSocketsPerInterface,
                                                      platform::kMaxWaitSockets / addresses.size()));
  if (!sockets.OpenSearchSockets(*context, addresses, perInterface)) return;

  {
    Request request;
    request.BuildDiscovery(context->magic, kAllDevices);
    sockets.SendToGroup(*context, request.data(), request.size());  // the outcome does not matter
  }

  const size_t count = std::min(sockets.sockets().size(), platform::kMaxWaitSockets);
  std::unique_ptr<uint8_t[]> buffers(new (std::nothrow) uint8_t[kBatch * kReceiveBufferSize]);
  if (!buffers) return;
  platform::ReceivedDatagram received[kBatch];
  bool readable[platform::kMaxWaitSockets];

  for (;;) {
    bool woken = false;
    const int ready = platform::WaitReadable(sockets.sockets().data(), count, context->searchPollMicros, readable,
                                             context->stopWakeup, &woken);
    if (ready < 0 || woken || StopAsked(context)) break;
    if (ready > 0) {
      bool stopped = false;
      for (size_t i = 0; i < count && !stopped; ++i) {
        if (readable[i]) stopped = !DrainSocket(context, sockets.sockets()[i], buffers.get(), received);
      }
      if (stopped) break;
      if (context->queue.Count() > 0) Notify(context);
      if (context->closedFromCallback) break;
    }
  }
}

void SearchThread(ADDPContext* context) {
  RunSearch(context);
  if (context->closedFromCallback) {
    // The handle was closed from inside the callback: nobody waits for
    // this thread, so it lets go of itself and frees the context.
    context->searchThread.Detach();
    DestroyContext(context);
  }
}

// Marks the search running, empties the queue and starts the thread.
bool LaunchSearch(ADDPContext* context) {
  context->searchRunning = true;
  context->queue.Clear();
  context->stopRequested.store(false, std::memory_order_release);
  platform::WakeupConsume(context->stopWakeup);
  if (!context->searchThread.Start([context] { SearchThread(context); })) {
    context->searchRunning = false;
    return false;
  }
  return true;
}

}  // namespace

void StopRunningSearch(ADDPContext* context) {
  if (!context->searchRunning) return;
  context->searchTimer.Cancel();
  context->stopRequested.store(true, std::memory_order_release);
  platform::WakeupSet(context->stopWakeup);
  context->searchThread.Join();
  context->searchRunning = false;
}

void CloseFromCallback(ADDPContext* context) {
  context->closedFromCallback = true;
  context->stopRequested.store(true, std::memory_order_release);
}

int32_t StartAsyncSearch(ADDPContext* context) {
  context->asyncMode = true;
  SetLastError(context, 0, kMessageSucceeded);
  return LaunchSearch(context) ? 0 : -1;
}

int32_t StartSyncSearch(ADDPContext* context, uint32_t idleMs, uint32_t totalMs) {
  if (context->searchRunning) return -1;
  if (idleMs == 0 || totalMs == 0 || (idleMs == ADDP_INFINITE && totalMs == ADDP_INFINITE)) return -1;

  context->asyncMode = false;
  context->notify = NotifyKind::RearmTimer;
  context->callback = nullptr;
  context->window = nullptr;
  context->message = 0;
  context->event = ADDP_NO_EVENT;
  context->userValue = 0;
  SetLastError(context, 0, kMessageSucceeded);
  context->searchIdleMs = idleMs;
  context->searchTimer.Cancel();
  if (!LaunchSearch(context)) return -1;

  // Without an answer the search timer is never armed, so an infinite total
  // time is bounded.
  context->searchTimer.WaitFired(totalMs == ADDP_INFINITE ? ADDP_SYNC_SEARCH_MAX_MS : totalMs);
  StopRunningSearch(context);
  return context->queue.Count();
}

}  // namespace addp
