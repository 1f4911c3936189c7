// addp_receive_ports.h - the local ports on which the library's searches and
// commands receive their answers, for the project's own programs (Scoutra,
// Setupra, addp), which read them from the settings file (receive-ports in
// addp.conf) and set them here at start.
//
// A device answers from its port 2362 to the port the request came from.
// Every search and command socket binds the first port of this range that
// no other socket holds, so a firewall can let in UDP from port 2362 to
// these ports and nothing else. Two searches at once, of one program or
// two, each get a port of their own (a search takes one port per
// interface; a command one while it runs). When every port of the range is
// taken, the socket gets a port of the system's choosing instead, which the
// firewall rules do not cover: ReceivePortFallbacks() counts those, so the
// program can say so. A program that sets nothing (any user of
// libaddp.so) uses the default range.
//
// Internal to the programs: libaddp.so does not export these functions, and
// this header is not installed.
#ifndef ADDP_RECEIVE_PORTS_H
#define ADDP_RECEIVE_PORTS_H

#include <cstdint>

namespace addp {

inline constexpr uint16_t kDefaultReceivePortFirst = 23620;
inline constexpr uint16_t kDefaultReceivePortLast = 23651;

// Sets the range for every socket the process opens from now on. False,
// and the range as it was, when first is 0 or last < first.
bool SetReceivePorts(uint16_t first, uint16_t last);
void GetReceivePorts(uint16_t* first, uint16_t* last);

// How many sockets of this process were bound outside the range because
// every port of it was taken.
uint64_t ReceivePortFallbacks();

}  // namespace addp

#endif  // ADDP_RECEIVE_PORTS_H
