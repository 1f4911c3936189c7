// netguard.cpp - the isolation check.
#include "netguard.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>

namespace {

// The kernel's flag decides when it can be read. Without a probe socket, or when the ioctl fails,
// only the exact name "lo" counts as loopback.
bool IsLoopbackInterface(int probe, const char* name) {
  ifreq req{};
  // Copying at most IFNAMSIZ - 1 bytes into the zeroed request leaves the last byte as the
  // terminator.
  std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
  if (probe >= 0 && ioctl(probe, SIOCGIFFLAGS, &req) == 0) return (req.ifr_flags & IFF_LOOPBACK) != 0;
  return std::strcmp(name, "lo") == 0;
}

// Compares the first four characters only: "veth0" and "addp-br" pass, "eth0" does not.
bool IsBenchInterface(const char* name) {
  return std::strncmp(name, "addp", 4) == 0 || std::strncmp(name, "veth", 4) == 0;
}

}  // namespace

// Doubt counts as not isolated: when the interfaces cannot be listed the answer is false. The
// first interface that does not fit ends the search and is the one named in *why.
bool RequireIsolatedNetwork(std::string* why) {
  // if_nameindex asks the kernel over netlink, so it sees the interfaces of
  // the calling thread's network namespace (unlike /sys, which shows the
  // namespace it was mounted in).
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) {
    if (why) *why = "cannot list the network interfaces";
    return false;
  }
  // A failed socket is tolerated: probe is then -1 and the loopback test goes by name.
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool isolated = true;
  // The list ends with an entry whose index is 0 and whose name is null.
  for (const struct if_nameindex* it = list; it->if_index != 0 && it->if_name != nullptr; ++it) {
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

bool EnterPrivateNetwork(std::string* why) {
  // Reads errno, so it must run before close() or any other call that could change it.
  auto fail = [why](const char* step) {
    if (why) *why = std::string(step) + ": " + std::strerror(errno);
    return false;
  };
  if (unshare(CLONE_NEWNET) != 0) return fail("unshare(CLONE_NEWNET)");
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket");
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  if (ok) {
    // Loopback starts out down in a new namespace. The flags were read first, so the others are
    // kept. The route added below needs the interface up.
    req.ifr_flags |= IFF_UP | IFF_MULTICAST;
    ok = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  }
  if (!ok) {
    fail("bringing lo up");
    close(fd);
    return false;
  }
  rtentry route{};
  auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  dst->sin_family = AF_INET;
  dst->sin_addr.s_addr = htonl(0xE0000000u);  // 224.0.0.0
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  mask->sin_family = AF_INET;
  mask->sin_addr.s_addr = htonl(0xF0000000u);  // /4
  route.rt_flags = RTF_UP;
  char dev[] = "lo";
  route.rt_dev = dev;
  // EEXIST counts as success: the route wanted is already there.
  if (ioctl(fd, SIOCADDRT, &route) != 0 && errno != EEXIST) {
    fail("adding the multicast route");
    close(fd);
    return false;
  }
  close(fd);
  return true;
}
