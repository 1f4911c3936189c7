// set-network, dhcp, reboot and apply: the commands that change devices
// and so take their password.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "addp.h"
#include "apply.h"
#include "cli_support.h"
#include "commands.h"
#include "options.h"
#include "password.h"
#include "plan_checks.h"
#include "secure_wipe.h"
#include "session.h"

namespace addpcli {

namespace {

// The checks of apply's plan lines for set-network's one device, before the
// password is asked for: the addresses no device may have, then, after a
// short search, the addresses other devices or this host hold (these
// --allow-conflict lets through). -1 to go on, else the exit status.
int CheckSetNetworkAddresses(const MacAddress& mac, const uint32_t addresses[3], bool allowConflict) {
  // Listed once and used by both checks below. found is still empty at the first check, so that
  // one reports only what can be told without a search.
  const std::vector<HostAddress> host = ListHostAddresses();
  std::map<std::string, ADDPDeviceInfo> found;
  // Prints every conflict before answering, so the user sees them all in one run. True means at
  // least one of them blocks the command; a fixed conflict blocks even with --allow-conflict.
  const auto refuse = [&](const std::vector<Conflict>& conflicts) {
    size_t errors = 0;
    for (const Conflict& c : conflicts) {
      if (!c.fixed && allowConflict) {
        std::fprintf(stderr, "addp: warning: %s (sent all the same: --allow-conflict)\n", c.message.c_str());
      } else {
        std::fprintf(stderr, "addp: %s\n", c.message.c_str());
        ++errors;
      }
    }
    if (errors) std::fprintf(stderr, "addp: set-network: nothing was sent\n");
    return errors > 0;
  };
  std::vector<Conflict> first = CheckSetNetwork(mac, addresses[0], addresses[1], addresses[2], found, host);
  const bool fixed = std::any_of(first.begin(), first.end(), [](const Conflict& c) { return c.fixed; });
  // The search is skipped when it cannot change the outcome: a fixed conflict refuses anyway, and
  // with --allow-conflict an address held by another device would not block. Other conflicts from
  // this first check are not printed yet; the second check covers them.
  if (fixed || allowConflict) return refuse(first) ? static_cast<int>(kExitPlanError) : -1;
  Handle handle;
  // If the handle or the search fails, found stays empty and the check below goes by the host's
  // own addresses.
  if (handle.h && ADDPStartSyncSearchEx(handle.h, 1000, 3000) >= 0) {
    ADDPDeviceInfo chunk[64];
    // Fetches batches of up to 64 until a call returns 0 or less. emplace keeps the first record
    // when a MAC comes up twice.
    for (int32_t n; (n = ADDPGetSearchResults(handle.h, chunk, 64)) > 0;)
      for (int32_t k = 0; k < n; ++k) found.emplace(FormatMac(chunk[k].macAddress), chunk[k]);
  }
  // allowConflict is false from here on, so any conflict refuses the command.
  return refuse(CheckSetNetwork(mac, addresses[0], addresses[1], addresses[2], found, host))
             ? static_cast<int>(kExitPlanError)
             : -1;
}

}  // namespace

// What can be refused without the password is checked first: options, operand count, MAC,
// addresses, conflicts. Only then is it read, and one command is sent on a fresh handle.
int SendToDevice(int argc, char** argv) {
  const char* name = argv[0];
  static const option kLong[] = {
      {"password-stdin", no_argument, nullptr, 'p'}, {"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  // A table of its own, so that --allow-conflict is accepted by set-network alone. The row of
  // zeros ends the table for the option parser.
  static const option kSetNetworkLong[] = {{"password-stdin", no_argument, nullptr, 'p'},
                                           {"allow-conflict", no_argument, nullptr, 'a'},
                                           {"help", no_argument, nullptr, 'h'},
                                           {nullptr, 0, nullptr, 0}};
  const std::string_view command = name;
  Options options;
  if (const int status =
          ParseOptions(name, argc, argv, ":h", command == "set-network" ? kSetNetworkLong : kLong, &options);
      status >= 0)
    return status;
  const size_t expected = command == "set-network" ? 4 : 1;
  if (options.operands.size() != expected)
    return Usage(command == "set-network" ? "set-network needs MAC IP MASK GATEWAY"
                                          : std::string(name) + " needs one MAC address",
                 name);
  const auto mac = DeviceMac(options.operands[0], name);
  if (!mac) return kExitUsage;
  uint32_t addresses[3] = {};
  // Operand 0 is the MAC, so operand i goes to addresses[i - 1]: IP, mask, gateway. For dhcp and
  // reboot expected is 1 and the loop does not run.
  for (size_t i = 1; i < expected; ++i) {
    const auto a = ParseIpv4(options.operands[i]);
    if (!a) return Usage("\"" + PlainText(options.operands[i]) + "\" is not a dotted IPv4 address", name);
    addresses[i - 1] = *a;
  }
  if (command == "set-network") {
    if (const int status = CheckSetNetworkAddresses(*mac, addresses, options.allowConflict); status >= 0) return status;
  }

  Password password;
  if (!ReadPassword(options.passwordStdin, &password)) return kExitLocalError;
  // Not the handle of the search above, so the last error read below belongs to this command.
  Handle handle;
  if (!handle.h) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  int32_t rc;
  if (command == "set-network")
    rc = ADDPSetNetwork(handle.h, &*mac, addresses[0], addresses[1], addresses[2], password.text);
  else if (command == "dhcp")
    rc = ADDPSetDHCP(handle.h, &*mac, 1, password.text);
  else
    rc = ADDPRebootDevice(handle.h, &*mac, password.text);
  // The call above was the last use of the password, so it is wiped before any output or return. A
  // plain memset of a buffer that is not read again may be optimised away.
  addpsupport::SecureWipe(password.text, sizeof password.text);

  const std::string device = FormatMac(mac->bytes);
  // May be text from the device, hence the escaping before it reaches the terminal.
  const std::string message = PlainText(LastErrorMessage(handle.h));
  if (rc == 0) {
    std::printf("%s: %s done%s%s\n", device.c_str(), name, message.empty() ? "" : ": ", message.c_str());
    return kExitOk;
  }
  // A positive result is the device's own refusal; the negative ones below mean that no answer was
  // received or the command failed locally.
  if (rc > 0) {
    std::fprintf(stderr, "addp: %s refused %s: result %d, error code %d: %s\n", device.c_str(), name, rc,
                 ADDPGetLastError(handle.h), message.c_str());
    return kExitRefused;
  }
  // The timeout can show in the result or only in the last error. Just a result of -2 adds the
  // note that the device may have applied the command, since its reply may be all that was lost.
  if (rc == -2 || ADDPGetLastError(handle.h) == -2) {
    std::fprintf(stderr, "addp: %s did not answer %s in time%s\n", device.c_str(), name,
                 rc == -2 ? " (it may have applied it all the same)" : "");
    return kExitTimeout;
  }
  std::fprintf(stderr, "addp: cannot send %s to %s: %s\n", name, device.c_str(), message.c_str());
  return kExitLocalError;
}

int Apply(int argc, char** argv) {
  ApplyEnvironment environment;
  environment.readPassword = [](bool fromStdin, char* buffer, size_t size) {
    Password password;
    if (!ReadPassword(fromStdin, &password)) return false;
    // Bounded by the smaller of the two buffers, so neither is overrun. On failure above, the
    // caller's buffer is left untouched.
    std::memcpy(buffer, password.text, std::min(size, sizeof password.text));
    return true;
  };
  return RunApply(argc, argv, environment);
}

}  // namespace addpcli
