// netguard.cpp - the isolation check.
#include "netguard.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool IsLoopbackInterface(int probe, const char* name) {
  ifreq req{};
  std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
  if (probe >= 0 && ioctl(probe, SIOCGIFFLAGS, &req) == 0) return (req.ifr_flags & IFF_LOOPBACK) != 0;
  return std::strcmp(name, "lo") == 0;
}

bool IsBenchInterface(const char* name) {
  return std::strncmp(name, "addp", 4) == 0 || std::strncmp(name, "veth", 4) == 0;
}

}  // namespace

bool RequireIsolatedNetwork(std::string* why) {
  // if_nameindex asks the kernel over netlink, so it sees the interfaces of
  // the calling thread's network namespace (unlike /sys, which shows the
  // namespace it was mounted in).
  if_nameindex* list = if_nameindex();
  if (list == nullptr) {
    if (why) *why = "cannot list the network interfaces";
    return false;
  }
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool isolated = true;
  for (const if_nameindex* it = list; it->if_index != 0 && it->if_name != nullptr; ++it) {
    if (IsLoopbackInterface(probe, it->if_name) || IsBenchInterface(it->if_name)) continue;
    isolated = false;
    if (why) *why = std::string("interface \"") + it->if_name + "\" is not loopback, addp* or veth*";
    break;
  }
  if (probe >= 0) close(probe);
  if_freenameindex(list);
  return isolated;
}

bool CheckIsolatedNetworkForTests(const char* program) {
  std::string why;
  if (RequireIsolatedNetwork(&why)) return true;
  std::fprintf(stderr,
               "%s: refusing to run: this test sends network traffic and runs only in an isolated network "
               "namespace (%s).\nRun it through scripts/netns-run, or by hand with:\n"
               "  unshare -rn sh -c 'ip link set lo up; ip link set lo multicast on; "
               "ip route add 224.0.0.0/4 dev lo; %s'\n",
               program, why.c_str(), program);
  return false;
}
