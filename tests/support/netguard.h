// netguard.h - keeps traffic-sending tests and tools off real networks.
//
// Tests that send ADDP traffic, and the device simulator, run only inside a
// network namespace of the test bench, where the interfaces are loopback and
// the bench's own links, named addp* or veth*. Anything else (eth0, wlan0,
// a bridge ...) means the program was started on a real network, and it
// refuses to run.
#ifndef ADDP_TESTS_NETGUARD_H
#define ADDP_TESTS_NETGUARD_H

#include <string>

// True when every interface of the calling thread's network namespace is a
// loopback interface or named addp* or veth*. Otherwise false, with the
// reason in *why (when why is not null).
bool RequireIsolatedNetwork(std::string* why);

// For test programs: when the network is not isolated, prints a clear
// message naming the program and the offending interface to stderr and
// returns false.
bool CheckIsolatedNetworkForTests(const char* program);

// Moves the calling process into a network namespace of its own, with only
// loopback, up, multicast-capable and routing 224.0.0.0/4, so that test
// programs running side by side (ctest -j) do not hear one another's
// devices. Call it from main() before any thread starts (threads made later
// inherit the namespace), and only after the isolation check passed. False,
// with the reason in *why, when the namespace cannot be made; the process
// then stays where it was.
bool EnterPrivateNetwork(std::string* why);

#endif  // ADDP_TESTS_NETGUARD_H
