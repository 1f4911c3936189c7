// The ADDP library on Windows, under Wine, against the Linux device
// simulator running the devices of devices.conf in the same network
// namespace: searches of every kind (a real event object, a real window and
// its message queue), device commands and their errors, and Winsock started
// and stopped per handle.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "addp.h"

namespace {

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

MacAddress Mac(uint8_t last) { return MacAddress{{0x02, 0x4F, 0x4B, 0x57, 0x00, last}}; }

std::string MacText(const uint8_t* m) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

// The devices of devices.conf, by MAC.
const char* const kAllMacs[] = {"02:4F:4B:57:00:01", "02:4F:4B:57:00:02", "02:4F:4B:57:00:03", "02:4F:4B:57:00:04"};

class Handle {
 public:
  Handle() : h_(ADDPOpen(ADDP_MAGIC_DAZO)) {}
  ~Handle() {
    if (h_ != nullptr) ADDPClose(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  operator ADDPHandle() const { return h_; }
  std::string Message() const {
    char buffer[256] = {};
    ADDPGetLastErrorMessage(h_, buffer, sizeof buffer);
    return buffer;
  }

 private:
  ADDPHandle h_;
};

// Takes every waiting record, keyed by MAC text.
std::map<std::string, ADDPDeviceInfo> Drain(ADDPHandle h, std::map<std::string, ADDPDeviceInfo> into = {}) {
  ADDPDeviceInfo chunk[8];
  for (int32_t n; (n = ADDPGetSearchResults(h, chunk, 8)) > 0;) {
    for (int32_t i = 0; i < n; ++i) into[MacText(chunk[i].macAddress)] = chunk[i];
  }
  return into;
}

bool HasAllDevices(const std::map<std::string, ADDPDeviceInfo>& found) {
  for (const char* mac : kAllMacs) {
    if (found.count(mac) == 0) return false;
  }
  return true;
}

// The first device of devices.conf, every field as the simulator sends it.
void ExpectFullDevice(const ADDPDeviceInfo& d) {
  EXPECT_EQ(d.size, ADDP_DEVICE_INFO_SIZE);
  EXPECT_EQ(d.version, ADDP_DEVICE_INFO_VERSION);
  EXPECT_EQ(d.vendorId, ADDP_MAGIC_DAZO);
  EXPECT_EQ(d.interfaceAddress, Ip(127, 0, 0, 1));
  EXPECT_EQ(d.presentFields, 0xFFFFu);
  EXPECT_EQ(MacText(d.macAddress), "02:4F:4B:57:00:01");
  EXPECT_EQ(d.ipAddress, Ip(192, 168, 40, 11));
  EXPECT_EQ(d.subnetMask, Ip(255, 255, 255, 0));
  EXPECT_EQ(d.gatewayAddress, Ip(192, 168, 40, 1));
  EXPECT_EQ(d.dnsAddress, Ip(192, 168, 40, 2));
  EXPECT_EQ(d.dhcpEnabled, 0);
  EXPECT_STREQ(d.hostName, "wine-full");
  EXPECT_STREQ(d.domain, "bench.example");
  EXPECT_EQ(d.hardwareType, 9);
  EXPECT_EQ(d.hardwareRevision, 3);
  EXPECT_STREQ(d.firmwareRevision, "OKU-FW 3.1.7");
  EXPECT_STREQ(d.productName, "ReriRerure TS 4");
  EXPECT_EQ(d.portCount, 4);
  EXPECT_EQ(d.radaZaduPort, 771);
  EXPECT_EQ(d.advisory, 2);
  EXPECT_EQ(d.extensionSize, ADDP_EXTENSION_SIZE);
  EXPECT_EQ(d.extensionFields, 0x3Fu);
  ASSERT_EQ(d.ext224Length, 5);
  const uint8_t ext224[5] = {0xde, 0xad, 0xbe, 0xef, 0x01};
  EXPECT_EQ(std::memcmp(d.ext224Data, ext224, 5), 0);
  EXPECT_EQ(d.ext225, 4660);
  EXPECT_EQ(d.ext227, 65535);
  EXPECT_EQ(d.ext228, 1);
  ASSERT_EQ(d.ext229Length, 3);
  const uint8_t ext229[3] = {0x0a, 0x0b, 0x0c};
  EXPECT_EQ(std::memcmp(d.ext229Data, ext229, 3), 0);
  EXPECT_EQ(d.ext230, 513);
}

TEST(WindowsSearch, SyncSearchFindsEveryDeviceWithEachFieldAsSent) {
  Handle h;
  ASSERT_NE(static_cast<ADDPHandle>(h), nullptr);
  const int32_t n = ADDPStartSyncSearchEx(h, 1000, 10000);
  EXPECT_EQ(n, 4);
  const auto found = Drain(h);
  ASSERT_TRUE(HasAllDevices(found));
  ExpectFullDevice(found.at("02:4F:4B:57:00:01"));

  // A device that sent only its MAC: zeros and empty texts.
  const ADDPDeviceInfo& bare = found.at("02:4F:4B:57:00:02");
  EXPECT_EQ(bare.presentFields, static_cast<uint32_t>(ADDP_FIELD_MAC));
  EXPECT_EQ(bare.ipAddress, 0u);
  EXPECT_STREQ(bare.hostName, "");
  EXPECT_STREQ(bare.firmwareRevision, "");
  EXPECT_EQ(bare.extensionFields, 0u);

  const ADDPDeviceInfo& strict = found.at("02:4F:4B:57:00:03");
  EXPECT_EQ(strict.ipAddress, Ip(10, 20, 30, 40));
  EXPECT_EQ(strict.subnetMask, Ip(255, 0, 0, 0));
  EXPECT_EQ(strict.dhcpEnabled, 1);
  EXPECT_STREQ(strict.hostName, "wine-strict");
}

// A window of its own thread, with a message loop that counts the search
// notifications and checks their parameters. It is a message-only window:
// a real window with a real queue (IsWindow, PostMessage) that needs no
// display.
class NotifiedWindow {
 public:
  static constexpr UINT kMessage = 0x8002;
  static constexpr uint32_t kUserValue = 0x5A17;

  NotifiedWindow() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &NotifiedWindow::Run, this, 0, nullptr);
    // The first window of a Wine process starts Wine's desktop process,
    // which can take long on a busy machine; the thread always says when it
    // is done, with or without a window.
    if (thread_ != nullptr) WaitForSingleObject(ready_, INFINITE);
  }
  ~NotifiedWindow() {
    if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    CloseHandle(ready_);
  }
  HWND hwnd() const { return hwnd_; }
  int notifications() const { return notifications_.load(); }
  int badParameters() const { return badParameters_.load(); }
  DWORD threadId() const { return threadId_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<NotifiedWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == kMessage && self != nullptr) {
      if (wParam != 0 || lParam != static_cast<LPARAM>(kUserValue) || GetCurrentThreadId() != self->threadId_) {
        ++self->badParameters_;
      }
      ++self->notifications_;
      return 0;
    }
    if (msg == WM_CLOSE) {
      DestroyWindow(hwnd);
      return 0;
    }
    if (msg == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  static DWORD WINAPI Run(void* param) {
    auto* self = static_cast<NotifiedWindow*>(param);
    self->threadId_ = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &NotifiedWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AddpTestWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(L"AddpTestWindow", L"addp test", WS_OVERLAPPED, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
    SetEvent(self->ready_);
    MSG msg;
    while (hwnd != nullptr && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  }

  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  HWND hwnd_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<int> notifications_{0};
  std::atomic<int> badParameters_{0};
};

TEST(WindowsSearch, WindowMessageComesToTheWindowsThreadWithItsParameters) {
  NotifiedWindow window;
  ASSERT_NE(window.hwnd(), nullptr);
  Handle h;
  ASSERT_EQ(ADDPStartAsyncSearchMessage(h, window.hwnd(), NotifiedWindow::kMessage, NotifiedWindow::kUserValue), 0);
  std::map<std::string, ADDPDeviceInfo> found;
  for (int i = 0; i < 100 && !HasAllDevices(found); ++i) {
    Sleep(50);
    found = Drain(h, found);
  }
  ADDPStopSearch(h);
  EXPECT_TRUE(HasAllDevices(found));
  EXPECT_GE(window.notifications(), 1);
  EXPECT_EQ(window.badParameters(), 0);
}

TEST(WindowsSearch, EventObjectIsSetWhenAnswersWait) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  Handle h;
  ASSERT_EQ(ADDPStartAsyncSearchEvent(h, event), 0);
  std::map<std::string, ADDPDeviceInfo> found;
  int signals = 0;
  while (!HasAllDevices(found) && WaitForSingleObject(event, 5000) == WAIT_OBJECT_0) {
    ++signals;
    found = Drain(h, found);
  }
  ADDPStopSearch(h);
  EXPECT_TRUE(HasAllDevices(found));
  EXPECT_GE(signals, 1);
  CloseHandle(event);
}

std::atomic<int> gCallbacks{0};
std::atomic<uint32_t> gCallbackUserValue{0};
void ADDP_CALL CountCallback(ADDPHandle, uint32_t userValue) {
  gCallbackUserValue = userValue;
  ++gCallbacks;
}

TEST(WindowsSearch, CallbackRunsOnTheSearchThreadAndCloseEndsTheSearch) {
  gCallbacks = 0;
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, &CountCallback, 77), 0);
  for (int i = 0; i < 100 && ADDPGetSearchResultCount(h) < 4; ++i) Sleep(50);
  EXPECT_EQ(ADDPGetSearchResultCount(h), 4);
  EXPECT_GE(gCallbacks.load(), 1);
  EXPECT_EQ(gCallbackUserValue.load(), 77u);
  // Closing with the search running and records queued ends the thread and
  // frees them; the handle is gone afterwards.
  ADDPClose(h);
  const int after = gCallbacks.load();
  Sleep(400);
  EXPECT_EQ(gCallbacks.load(), after);
  EXPECT_EQ(ADDPGetLastError(h), -1);
}

TEST(WindowsSearch, NotificationTargetsThatDoNotExistAreRefused) {
  Handle h;
  NotifiedWindow* window = new NotifiedWindow;
  HWND gone = window->hwnd();
  delete window;  // the window is destroyed
  EXPECT_EQ(ADDPStartAsyncSearchMessage(h, gone, 0x8002, 0), -1);
  EXPECT_EQ(ADDPStartAsyncSearchMessage(h, nullptr, 0x8002, 0), -1);
  EXPECT_EQ(ADDPStartAsyncSearchEvent(h, nullptr), -1);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(event);
  EXPECT_EQ(ADDPStartAsyncSearchEvent(h, event), -1);  // a closed handle
  // Nothing was started: a real search still can be.
  EXPECT_EQ(ADDPStartSyncSearchEx(h, 500, 5000), 4);
}

// ---- two searches, a stranger, a close from the callback ---------------------

// The UDP ports of this process on 127.0.0.1: the searches' sockets and the
// handles' wake-ups.
std::vector<uint16_t> OwnLoopbackPorts() {
  std::vector<uint16_t> ports;
  ULONG size = 0;
  GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
  std::vector<uint8_t> buffer(size + 4096);
  size = static_cast<ULONG>(buffer.size());
  if (GetExtendedUdpTable(buffer.data(), &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0) != NO_ERROR) return ports;
  const auto* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_UDPROW_OWNER_PID& row = table->table[i];
    if (row.dwOwningPid == GetCurrentProcessId() && row.dwLocalAddr == Ip(127, 0, 0, 1))
      ports.push_back(ntohs(static_cast<u_short>(row.dwLocalPort)));
  }
  return ports;
}

void ADDP_CALL IgnoreCallback(ADDPHandle, uint32_t) {}

// Two searches at once hold their ports alone: a stranger that asks to
// share one (SO_REUSEADDR) is refused, and what it sends to their ports
// (an answer, a stray byte) ends neither search: each still reads and
// queues afterwards, until its own stop.
TEST(WindowsSearch, TwoSearchesHoldTheirPortsAndRunUntilStopped) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  Handle a, b;
  ASSERT_EQ(ADDPStartAsyncSearchCallback(a, &IgnoreCallback, 0), 0);
  ASSERT_EQ(ADDPStartAsyncSearchCallback(b, &IgnoreCallback, 0), 0);
  for (int i = 0; i < 100 && (ADDPGetSearchResultCount(a) < 4 || ADDPGetSearchResultCount(b) < 4); ++i) Sleep(50);
  ASSERT_EQ(ADDPGetSearchResultCount(a), 4);
  ASSERT_EQ(ADDPGetSearchResultCount(b), 4);

  const std::vector<uint16_t> ports = OwnLoopbackPorts();
  ASSERT_GE(ports.size(), 4u);  // two searches' sockets and two wake-ups
  const SOCKET stranger = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(stranger, INVALID_SOCKET);
  const uint8_t answer[16] = {0x44, 0x41, 0x5A, 0x4F, 0x00, 0x02, 0x00, 0x08, 1, 6, 0x02, 0x4F, 0x4B, 0x57, 0x00, 0x99};
  const char stray = 1;
  for (uint16_t port : ports) {
    SCOPED_TRACE(port);
    const SOCKET sharer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(sharer, INVALID_SOCKET);
    const BOOL on = TRUE;
    setsockopt(sharer, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = Ip(127, 0, 0, 1);
    at.sin_port = htons(port);
    EXPECT_NE(bind(sharer, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    closesocket(sharer);
    sendto(stranger, &stray, 1, 0, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    sendto(stranger, reinterpret_cast<const char*>(answer), sizeof answer, 0, reinterpret_cast<const sockaddr*>(&at),
           sizeof at);
  }
  closesocket(stranger);
  // Each search read the stranger's answer on its own port: still running.
  for (int i = 0; i < 100 && (ADDPGetSearchResultCount(a) < 5 || ADDPGetSearchResultCount(b) < 5); ++i) Sleep(50);
  EXPECT_EQ(ADDPGetSearchResultCount(a), 5);
  EXPECT_EQ(ADDPGetSearchResultCount(b), 5);
  ADDPStopSearch(a);
  ADDPStopSearch(b);
  EXPECT_EQ(ADDPGetLastError(a), 0) << a.Message();
  EXPECT_EQ(ADDPGetLastError(b), 0) << b.Message();
  WSACleanup();
}

// The callback closes its handle and works on; the owner's stop and close,
// as every caller makes them, return only after the callback, and the
// owner's close of the old handle cannot reach a newer one.
std::atomic<bool> gClosedInside{false};
std::atomic<bool> gOwnerCalling{false};
std::atomic<bool> gCallbackFinished{false};
void ADDP_CALL CloseAndWorkOn(ADDPHandle handle, uint32_t) {
  if (gClosedInside.exchange(true)) return;
  ADDPClose(handle);
  while (!gOwnerCalling.load()) Sleep(1);
  Sleep(50);
  gCallbackFinished = true;
}

TEST(WindowsSearch, ACloseFromTheCallbackIsWaitedForByTheOwnersStopAndClose) {
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ADDPStartAsyncSearchCallback(h, &CloseAndWorkOn, 0), 0);
  for (int i = 0; i < 100 && !gClosedInside.load(); ++i) Sleep(50);
  ASSERT_TRUE(gClosedInside.load());
  gOwnerCalling = true;
  ADDPStopSearch(h);
  EXPECT_TRUE(gCallbackFinished.load());
  ADDPHandle other = ADDPOpen(ADDP_MAGIC_DAZO);
  EXPECT_NE(other, h);
  EXPECT_EQ(ADDPClose(h), 0);
  EXPECT_EQ(ADDPGetLastError(other), 0);
  ADDPClose(other);
}

TEST(WindowsSockets, EachHandleStartsAndStopsWinsockOnItsOwn) {
  // Closing one handle must not take the socket layer from another.
  ADDPHandle first = ADDPOpen(ADDP_MAGIC_DAZO);
  Handle second;
  ASSERT_NE(first, nullptr);
  ADDPClose(first);
  ADDPDeviceInfo info{};
  const MacAddress mac = Mac(1);
  EXPECT_EQ(ADDPGetDeviceInfo(second, &mac, &info), 0) << second.Message();
  EXPECT_EQ(ADDPStartSyncSearchEx(second, 500, 5000), 4);
}

TEST(WindowsCommands, GetDeviceInfoReadsOneDeviceAndTimesOutForAnUnknownOne) {
  Handle h;
  ADDPDeviceInfo info{};
  const MacAddress known = Mac(1);
  ASSERT_EQ(ADDPGetDeviceInfo(h, &known, &info), 0) << h.Message();
  ExpectFullDevice(info);

  const MacAddress unknown = Mac(0x99);
  ADDPDeviceInfo untouched;
  std::memset(&untouched, 0xA5, sizeof untouched);
  const DWORD start = GetTickCount();
  EXPECT_EQ(ADDPGetDeviceInfo(h, &unknown, &untouched), -2);
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_EQ(ADDPGetLastError(h), -2);
  EXPECT_EQ(h.Message(), "Operation timed out");
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&untouched)[100], 0xA5);
}

TEST(WindowsCommands, WrongPasswordGivesTheDevicesOwnErrorForEveryCommand) {
  struct Case {
    const char* name;
    uint8_t device;
    int32_t result, code;
    std::string message;
  };
  const Case cases[] = {
      {"reboot", 1, 1, 1, "Invalid password"},
      {"set-network", 1, 1, 1, "Invalid password"},
      {"dhcp", 1, 1, 1, "Invalid password"},
      {"reboot", 3, 3, 7, "Złe hasło użytkownika root"},
      {"set-network", 3, 3, 7, "Złe hasło użytkownika root"},
      {"dhcp", 3, 3, 7, "Złe hasło użytkownika root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on device " + std::to_string(c.device));
    Handle h;
    const MacAddress mac = Mac(c.device);
    int32_t rc;
    const std::string command = c.name;
    if (command == "reboot") {
      rc = ADDPRebootDevice(h, &mac, "wrong-pw");
    } else if (command == "set-network") {
      rc = ADDPSetNetwork(h, &mac, Ip(10, 9, 9, 9), Ip(255, 255, 255, 0), Ip(10, 9, 9, 1), "wrong-pw");
    } else {
      rc = ADDPSetDHCP(h, &mac, 1, "wrong-pw");
    }
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(ADDPGetLastError(h), c.code);
    EXPECT_EQ(h.Message(), c.message);
  }
  // Nothing changed on the devices.
  Handle h;
  ADDPDeviceInfo info{};
  const MacAddress strict = Mac(3);
  ASSERT_EQ(ADDPGetDeviceInfo(h, &strict, &info), 0);
  EXPECT_EQ(info.ipAddress, Ip(10, 20, 30, 40));
  EXPECT_EQ(info.dhcpEnabled, 1);
}

TEST(WindowsCommands, SetNetworkThenRebootAndTheDeviceReportsTheNewSettings) {
  Handle h;
  const MacAddress mac = Mac(4);
  ASSERT_EQ(ADDPSetNetwork(h, &mac, Ip(172, 16, 5, 9), Ip(255, 255, 0, 0), Ip(172, 16, 0, 1), "right-pw"), 0)
      << h.Message();
  EXPECT_EQ(ADDPGetLastError(h), 0);
  EXPECT_EQ(h.Message(), "Operation successful");
  EXPECT_EQ(ADDPRebootDevice(h, &mac, "right-pw"), 0) << h.Message();

  // The device is silent while it reboots, then answers with its new values.
  ADDPDeviceInfo info{};
  int32_t rc = -2;
  for (int i = 0; i < 20 && rc != 0; ++i) {
    rc = ADDPGetDeviceInfo(h, &mac, &info);
    if (rc != 0) Sleep(100);
  }
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(info.ipAddress, Ip(172, 16, 5, 9));
  EXPECT_EQ(info.subnetMask, Ip(255, 255, 0, 0));
  EXPECT_EQ(info.gatewayAddress, Ip(172, 16, 0, 1));
  EXPECT_EQ(info.dhcpEnabled, 0);

  ASSERT_EQ(ADDPSetDHCP(h, &mac, 1, "right-pw"), 0) << h.Message();
  ASSERT_EQ(ADDPGetDeviceInfo(h, &mac, &info), 0);
  EXPECT_EQ(info.dhcpEnabled, 1);
}

}  // namespace
