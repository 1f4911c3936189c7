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

ADDPContext* Valid(ADDPHandle handle) {
  return handle != nullptr && Registry().Contains(handle) ? handle : nullptr;
}

}  // namespace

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

using addp::Valid;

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
  ADDPContext* context = Valid(handle);
  if (context == nullptr) return 0;
  // Whoever takes the handle out of the registry closes it; from then on
  // it is invalid for every call.
  if (!addp::Registry().Remove(context)) return 0;
  if (context->searchThread.IsCurrent()) {
    // From inside the search callback: the thread cannot wait for itself,
    // so it ends when the callback returns and frees the context then.
    addp::CloseFromCallback(context);
    return 0;
  }
  if (context->asyncMode) addp::StopRunningSearch(context);
  addp::DestroyContext(context);
  return 0;
}

ADDP_API int32_t ADDP_CALL ADDPGetLastError(ADDPHandle handle) {
  ADDPContext* context = Valid(handle);
  return context == nullptr ? -1 : context->lastErrorCode;
}

ADDP_API int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle handle, char* buffer, uint32_t size) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr || buffer == nullptr || size == 0) return -1;
  std::strncpy(buffer, context->lastErrorMessage, size);
  buffer[size - 1] = '\0';
  return 0;
}

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle handle) {
  return ADDPStartSyncSearchEx(handle, 5000, 60000);
}

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle handle, uint32_t idleMs, uint32_t totalMs) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr) return -1;
  return addp::StartSyncSearch(context, idleMs, totalMs);
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle handle, ADDPSearchCallback callback,
                                                        uint32_t userValue) {
  ADDPContext* context = Valid(handle);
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
  ADDPContext* context = Valid(handle);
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
  ADDPContext* context = Valid(handle);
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
  ADDPContext* context = Valid(handle);
  return context == nullptr ? -1 : context->queue.Count();
}

ADDP_API int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle handle, ADDPDeviceInfo* results, uint32_t capacity) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr || results == nullptr || capacity == 0) return -1;
  int32_t taken = 0;
  while (static_cast<uint32_t>(taken) < capacity && taken < INT32_MAX) {
    addp::ADDPAnswer* answer = context->queue.PopFront();
    if (answer == nullptr) break;
    std::memcpy(&results[taken], &answer->info, sizeof(ADDPDeviceInfo));
    delete answer;
    ++taken;
  }
  return taken;
}

ADDP_API void ADDP_CALL ADDPStopSearch(ADDPHandle handle) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr || !context->searchRunning || !context->asyncMode) return;
  // From inside the search callback the thread would wait for itself.
  if (context->searchThread.IsCurrent()) return;
  addp::StopRunningSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle handle, const MacAddress* device, ADDPDeviceInfo* info) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr || device == nullptr || info == nullptr) return -1;
  return addp::GetDeviceInfo(context, *device, info);
}

ADDP_API int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle handle, const MacAddress* device, const char* password) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildReboot(context->magic, *device, password);
  return addp::RunCommand(context, request, addp::kOpRebootReply, *device);
}

ADDP_API int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle handle, const MacAddress* device, uint32_t ipAddress,
                                          uint32_t subnetMask, uint32_t gateway, const char* password) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildSetNetwork(context->magic, *device, ipAddress, subnetMask, gateway, password);
  return addp::RunCommand(context, request, addp::kOpSetNetworkReply, *device);
}

ADDP_API int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle handle, const MacAddress* device, uint32_t enable,
                                       const char* password) {
  ADDPContext* context = Valid(handle);
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildDhcp(context->magic, *device, enable, password);
  return addp::RunCommand(context, request, addp::kOpDhcpReply, *device);
}

}  // extern "C"
