// search.cpp - the search thread, and starting and stopping a search.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <span>

#include "context.h"

namespace addp {

namespace {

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
  if (context->afterRequestForBench) context->afterRequestForBench(sockets.sockets(), sockets.senders().front());

  const size_t count = std::min(sockets.sockets().size(), platform::kMaxWaitSockets);
  std::unique_ptr<SearchReader> reader(new (std::nothrow) SearchReader);
  if (!reader || !reader->ok()) return;
  bool readable[platform::kMaxWaitSockets];

  for (;;) {
    bool woken = false;
    const int ready = platform::WaitReadable(sockets.sockets().data(), count, context->searchPollMicros, readable,
                                             context->stopWakeup, &woken);
    if (ready < 0 || woken || StopAsked(context)) break;
    if (ready > 0) {
      bool stopped = false;
      for (size_t i = 0; i < count && !stopped; ++i) {
        if (readable[i]) stopped = !reader->Drain(context, sockets.sockets()[i]);
      }
      if (stopped) break;
      if (context->queue.Count() > 0) Notify(context);
      if (context->closedFromCallback) break;  // written on this thread, by the callback
    }
  }
}

void SearchThread(ADDPContext* context) {
  RunSearch(context);
  // Set only by the callback, on this thread.
  if (context->closedFromCallback) EndClosedSearchThread(context);
}

// Marks the search running, empties the queue and starts the thread.
bool LaunchSearch(ADDPContext* context) {
  context->searchRunning = true;
  context->queue.Clear();
  context->droppedPastCap.store(0, std::memory_order_relaxed);
  context->stopRequested.store(false, std::memory_order_release);
  platform::WakeupConsume(context->stopWakeup);
  if (!context->searchThread.Start([context] { SearchThread(context); })) {
    context->searchRunning = false;
    SetLastError(context, -1, kMessageNoThread);
    return false;
  }
  return true;
}

}  // namespace

SearchReader::SearchReader()
    : buffers_(new (std::nothrow) uint8_t[kBatch * kReceiveBufferSize]), answers_(new (std::nothrow) ADDPAnswer[kBatch]) {}

// Reads at most kPerSocketPerCycle datagrams waiting on one socket, a batch
// of kBatch per system call, and queues the accepted answers of each batch
// under one hold of the queue's lock. A rejected datagram is dropped and
// the reading goes on, so a bad datagram in a burst does not hold up the
// good ones behind it. The bound keeps a flood on one socket from holding
// the thread: the stop signal is looked at between batches, and the other
// sockets and the notification get their turn; a socket that still holds
// more is read again in the next cycle, which follows at once (its wait
// finds it readable).
bool SearchReader::Drain(ADDPContext* context, platform::Socket socket) {
  uint32_t local = 0;
  const bool haveLocal = platform::UdpLocalAddress(socket, &local);
  for (size_t read = 0; read < kPerSocketPerCycle;) {
    if (StopAsked(context)) return false;
    const size_t got = platform::UdpReceiveBatch(socket, buffers_.get(), kReceiveBufferSize, kBatch, received_);
    if (got == 0) break;
    read += got;
    if (!haveLocal) continue;  // answers on a socket of unknown address are not accepted
    size_t accepted = 0;
    for (size_t i = 0; i < got; ++i) {
      if (received_[i].truncated || received_[i].length == 0) continue;
      const std::span<const uint8_t> datagram(buffers_.get() + i * kReceiveBufferSize, received_[i].length);
      ADDPAnswer& answer = answers_[accepted];
      if (!ParseDatagram(context->magic, datagram, kOpDiscoveryReply, &answer)) continue;
      if (!AnswerMatches(answer, kAllDevices)) continue;
      answer.info.interfaceAddress = local;
      accepted_[accepted++] = &answer.info;
    }
    if (accepted == 0) continue;
    // Memory for a record that cannot be had drops the answer.
    uint64_t dropped = 0;
    context->queue.AppendBatch(std::span(accepted_, accepted), !context->asyncMode, context->queueCap, &dropped);
    if (dropped != 0) context->droppedPastCap.fetch_add(dropped, std::memory_order_relaxed);
  }
  return !StopAsked(context);
}

void StopRunningSearch(ADDPContext* context) {
  if (!context->searchRunning) return;
  context->searchTimer.Cancel();
  context->stopRequested.store(true, std::memory_order_release);
  platform::WakeupSet(context->stopWakeup);
  context->searchThread.Join();
  context->searchRunning = false;
  // The caller learns of answers lost to a full queue from the last error.
  const uint64_t dropped = context->droppedPastCap.load(std::memory_order_relaxed);
  if (dropped != 0) {
    char message[160];
    std::snprintf(message, sizeof message, "%llu answers were dropped: the result queue was full (%u records)",
                  static_cast<unsigned long long>(dropped), context->queueCap);
    SetLastError(context, -1, message);
  }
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
