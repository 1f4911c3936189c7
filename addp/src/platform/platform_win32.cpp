// platform_win32.cpp - the platform layer on Windows: NOT YET WRITTEN.
//
// This file is a stub so that the layer's shape is fixed for a Windows
// build: every function fails, so the library opens handles but finds no
// interfaces and sends nothing. The Windows implementation maps the layer
// onto Winsock (WSAStartup 1.1, socket/bind/setsockopt IP_MULTICAST_IF and
// IP_MULTICAST_TTL, ioctlsocket FIONBIO, sendto, recvfrom, getsockname,
// select over up to 64 sockets plus the wake-up, GetAdaptersAddresses for
// the interface list), SetEvent for the event kind, IsWindow/PostMessage for the
// window kind and SecureZeroMemory for wiping.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"

namespace addp::platform {

bool SocketLayerStart() { return true; }
void SocketLayerStop() {}
Socket UdpOpen() { return kInvalidSocket; }
bool UdpBind(Socket, uint32_t, uint16_t) { return false; }
bool UdpSetMulticastInterface(Socket, uint32_t) { return false; }
bool UdpSetMulticastTtl(Socket, uint32_t) { return false; }
bool UdpSetNonBlocking(Socket) { return false; }
void UdpGrowReceiveBuffer(Socket, uint32_t) {}
bool UdpSharePort(Socket) { return false; }  // Windows: no spreading; stays false
long UdpSendTo(Socket, const void*, size_t, uint32_t, uint16_t) { return -1; }
bool UdpLocalAddress(Socket, uint32_t*) { return false; }
bool UdpLocalEndpoint(Socket, uint32_t*, uint16_t*) { return false; }
void UdpClose(Socket) {}
size_t UdpReceiveBatch(Socket, uint8_t*, size_t, size_t, ReceivedDatagram*) { return 0; }
// Windows side to write: see platform.h for the form of the wake-up.
Wakeup WakeupCreate() { return kNoWakeup; }
void WakeupSet(Wakeup) {}
bool WakeupConsume(Wakeup) { return false; }
void WakeupClose(Wakeup) {}
int WaitReadable(const Socket*, size_t, uint32_t, bool*, Wakeup, bool*) { return -1; }
bool ListInterfaceAddresses(std::vector<uint32_t>* addresses) {
  addresses->clear();
  return false;
}
bool EventIsUsable(ADDPEvent event) { return event != nullptr; }
bool EventSet(ADDPEvent event) { return SetEvent(static_cast<HANDLE>(event)) != 0; }
bool WindowExists(ADDPWindow window) { return window != nullptr && ::IsWindow(static_cast<HWND>(window)); }
bool WindowPost(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::PostMessageA(static_cast<HWND>(window), message, wParam, lParam) != 0;
}
void SecureWipe(void* data, size_t size) { SecureZeroMemory(data, size); }

}  // namespace addp::platform

#endif  // _WIN32
