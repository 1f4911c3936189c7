// api.cpp - the sixteen exported functions: handles, the registry of open
// handles, argument checks and last errors.
#include <cstring>
#include <new>

#include "context.h"
#include "locked_list.h"

namespace addp {

namespace {

// The process's open handles. Made at first use and kept for the life of
// the process, so handles may still be closed during static destruction.
LockedList& Registry() {
  static LockedList* registry = new LockedList;
  return *registry;
}

// One call's use of a handle. The search callback may close the handle at
// any moment, on the search thread, and the caller's thread cannot know
// when: so every call holds its context while it runs, and a context that
// the callback closed is freed by whoever comes last, the search thread at
// its end or the last call still running on another thread (a stop waiting
// for the thread, say). Both sides decide under the registry's lock.
class Use {
 public:
  explicit Use(ADDPHandle handle) {
    if (handle == nullptr) return;
    auto lock = Registry().Lock();
    if (!Registry().Contains(handle)) return;
    context_ = handle;
    ++context_->uses;
  }
  ~Use() {
    if (context_ == nullptr) return;
    bool last = false;
    {
      auto lock = Registry().Lock();
      last = --context_->uses == 0 && context_->threadLeftToLastUse;
    }
    if (last) {
      // The search thread has ended (or is ending) and left the context to
      // this call: wait for it to be gone, then free.
      context_->searchThread.Join();
      DestroyContext(context_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  ADDPContext* get() const { return context_; }

 private:
  ADDPContext* context_ = nullptr;
};

}  // namespace

void EndClosedSearchThread(ADDPContext* context) {
  {
    auto lock = Registry().Lock();
    if (context->uses > 0) {
      // A call on another thread still uses the context (it may be waiting
      // for this thread): the last of them joins this thread and frees.
      context->threadLeftToLastUse = true;
      return;
    }
  }
  // Nobody uses it, and nobody can start to: the handle left the registry
  // at the close. The thread lets go of itself and frees the context.
  context->searchThread.Detach();
  DestroyContext(context);
}

void SetLastError(ADDPContext* context, int32_t code, const char* message) {
  if (message == nullptr) return;
  context->lastErrorCode = code;
  std::strncpy(context->lastErrorMessage, message, sizeof context->lastErrorMessage);
  context->lastErrorMessage[sizeof context->lastErrorMessage - 1] = '\0';
}

void DestroyContext(ADDPContext* context) {
  context->queue.Clear();
  platform::WakeupClose(context->stopWakeup);
  delete context;
  platform::SocketLayerStop();
}

}  // namespace addp

using addp::Use;

extern "C" {

ADDP_API ADDPHandle ADDP_CALL ADDPOpen(uint32_t magic) {
  if (magic == 0) return nullptr;
  if (!addp::platform::SocketLayerStart()) return nullptr;
  auto* context = new (std::nothrow) ADDPContext;
  if (context == nullptr) {
    addp::platform::SocketLayerStop();
    return nullptr;
  }
  // The search timer is a system object on Windows.
  if (!context->searchTimer.ok()) {
    delete context;
    addp::platform::SocketLayerStop();
    return nullptr;
  }
  context->magic = magic;
  context->stopWakeup = addp::platform::WakeupCreate();
  if (context->stopWakeup == addp::platform::kNoWakeup) {
    delete context;
    addp::platform::SocketLayerStop();
    return nullptr;
  }
  addp::SetLastError(context, 0, addp::kMessageSucceeded);
  const uint8_t group[4] = {224, 0, 5, 128};  // "224.0.5.128"
  std::memcpy(&context->group, group, sizeof group);
  if (addp::Registry().Append(context) < 0) {
    addp::DestroyContext(context);
    return nullptr;
  }
  return context;
}

ADDP_API int32_t ADDP_CALL ADDPClose(ADDPHandle handle) {
  if (handle == nullptr) return 0;
  ADDPContext* context = handle;
  {
    // Whoever takes the handle out of the registry closes it; from then on
    // it is invalid for every call, and no call starts to use it.
    auto lock = addp::Registry().Lock();
    if (!addp::Registry().Remove(context)) return 0;
    if (context->searchThread.IsCurrent()) {
      // From inside the search callback: the thread cannot wait for itself,
      // so it ends when the callback returns, and the context is freed then
      // or by the last call that still uses it (a stop on the caller's
      // thread, say).
      addp::CloseFromCallback(context);
      return 0;
    }
  }
  if (context->asyncMode) addp::StopRunningSearch(context);
  addp::DestroyContext(context);
  return 0;
}

ADDP_API int32_t ADDP_CALL ADDPGetLastError(ADDPHandle handle) {
  const Use use(handle);
  ADDPContext* context = use.get();
  return context == nullptr ? -1 : context->lastErrorCode;
}

ADDP_API int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle handle, char* buffer, uint32_t size) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || buffer == nullptr || size == 0) return -1;
  std::strncpy(buffer, context->lastErrorMessage, size);
  buffer[size - 1] = '\0';
  return 0;
}

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle handle) {
  return ADDPStartSyncSearchEx(handle, 5000, 60000);
}

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle handle, uint32_t idleMs, uint32_t totalMs) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr) return -1;
  return addp::StartSyncSearch(context, idleMs, totalMs);
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle handle, ADDPSearchCallback callback,
                                                        uint32_t userValue) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || callback == nullptr || context->searchRunning) return -1;
  context->notify = NotifyKind::Callback;
  context->callback = callback;
  context->window = nullptr;
  context->message = 0;
  context->event = ADDP_NO_EVENT;
  context->userValue = userValue;
  return addp::StartAsyncSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle handle, ADDPWindow window, uint32_t message,
                                                       uint32_t userValue) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || window == nullptr || message == 0 || context->searchRunning) return -1;
  if (!addp::platform::WindowExists(window)) return -1;
  context->notify = NotifyKind::Window;
  context->callback = nullptr;
  context->window = window;
  context->message = message;
  context->event = ADDP_NO_EVENT;
  context->userValue = userValue;
  return addp::StartAsyncSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle handle, ADDPEvent event) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || context->searchRunning || !addp::platform::EventIsUsable(event)) return -1;
  context->notify = NotifyKind::Event;
  context->callback = nullptr;
  context->window = nullptr;
  context->message = 0;
  context->event = event;
  context->userValue = 0;
  return addp::StartAsyncSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle handle) {
  const Use use(handle);
  ADDPContext* context = use.get();
  return context == nullptr ? -1 : context->queue.Count();
}

ADDP_API int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle handle, ADDPDeviceInfo* results, uint32_t capacity) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || results == nullptr || capacity == 0) return -1;
  int32_t taken = 0;
  while (static_cast<uint32_t>(taken) < capacity && taken < INT32_MAX && context->queue.PopFront(&results[taken])) {
    ++taken;
  }
  return taken;
}

ADDP_API void ADDP_CALL ADDPStopSearch(ADDPHandle handle) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || !context->searchRunning || !context->asyncMode) return;
  // From inside the search callback the thread would wait for itself.
  if (context->searchThread.IsCurrent()) return;
  addp::StopRunningSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle handle, const MacAddress* device, ADDPDeviceInfo* info) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || info == nullptr) return -1;
  return addp::GetDeviceInfo(context, *device, info);
}

ADDP_API int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle handle, const MacAddress* device, const char* password) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildReboot(context->magic, *device, password);
  return addp::RunCommand(context, request, addp::kOpRebootReply, *device);
}

ADDP_API int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle handle, const MacAddress* device, uint32_t ipAddress,
                                          uint32_t subnetMask, uint32_t gateway, const char* password) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildSetNetwork(context->magic, *device, ipAddress, subnetMask, gateway, password);
  return addp::RunCommand(context, request, addp::kOpSetNetworkReply, *device);
}

ADDP_API int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle handle, const MacAddress* device, uint32_t enable,
                                       const char* password) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildDhcp(context->magic, *device, enable, password);
  return addp::RunCommand(context, request, addp::kOpDhcpReply, *device);
}

}  // extern "C"
