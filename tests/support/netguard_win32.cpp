// netguard_win32.cpp - the isolation check for Windows test programs, which
// run under Wine inside the test bench's network namespace. A Windows
// program sees the network through the system's adapter table, so that is
// what is checked: every adapter that is up must be a loopback adapter or a
// bench link (named addp* or veth*).
#include "netguard.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>

namespace {

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += (*text < 0x80) ? static_cast<char>(*text) : '?';
  return out;
}

bool IsBenchName(const wchar_t* name) {
  return name != nullptr && (std::wcsncmp(name, L"addp", 4) == 0 || std::wcsncmp(name, L"veth", 4) == 0);
}

}  // namespace

bool RequireIsolatedNetwork(std::string* why) {
  ULONG size = 32 * 1024;
  std::unique_ptr<uint8_t[]> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!buffer) break;
    rc = GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  if (!buffer || rc != NO_ERROR) {
    if (why) *why = "cannot list the network adapters";
    return false;
  }
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); a != nullptr; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp) continue;
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || IsBenchName(a->FriendlyName)) continue;
    if (why) *why = "adapter \"" + Narrow(a->FriendlyName) + "\" is not loopback, addp* or veth*";
    return false;
  }
  return true;
}

bool CheckIsolatedNetworkForTests(const char* program) {
  std::string why;
  if (RequireIsolatedNetwork(&why)) return true;
  std::fprintf(stderr,
               "%s: refusing to run: this test sends network traffic and runs only in an isolated network "
               "namespace (%s).\nRun the Windows tests through scripts/test-windows.\n",
               program, why.c_str());
  return false;
}

bool EnterPrivateNetwork(std::string* why) {
  // The namespace is the one scripts/test-windows made for the whole run:
  // Wine's sockets are made by its server, which cannot move.
  if (why) *why = "Windows programs stay in the namespace of the Wine server";
  return false;
}
