/*
 * Applies the receive ports of the settings file to the library and words what is said when a
 * search got no answer or no usual port. UseReceivePortSetting must run before the searches it is
 * to affect. Messages read the ports back from the library, so they name the range in force.
 */
#include "session.h"

#include <cstdio>
#include <cstdlib>

#include "addp_receive_ports.h"
#include "addp_settings.h"
#include "interface_report.h"
#include "secure_wipe.h"

namespace addpcli {

namespace {

// Two headers define the default range; the build stops when they differ.
static_assert(addpsettings::kDefaultReceivePorts.first == addp::kDefaultReceivePortFirst &&
              addpsettings::kDefaultReceivePorts.last == addp::kDefaultReceivePortLast);

addpsettings::PortRange ReceivePorts() {
  addpsettings::PortRange ports;
  addp::GetReceivePorts(&ports.first, &ports.last);
  return ports;
}

// At exit: a search or command that found every receive port taken
// listened where the firewall rules do not let answers in.
void WarnOfReceivePortFallback() {
  if (const uint64_t n = addp::ReceivePortFallbacks(); n > 0) {
    const addpsettings::PortRange ports = ReceivePorts();
    std::fprintf(stderr,
                 "addp: every receive port (%u-%u, receive-ports in addp.conf) was in use: %llu socket%s "
                 "received on a port the system chose, which the firewall rules for the devices' answers do "
                 "not let in; answers may be missing\n",
                 ports.first, ports.last, static_cast<unsigned long long>(n), n == 1 ? "" : "s");
  }
}

}  // namespace

std::string LastErrorMessage(ADDPHandle h) {
  // Zeroed, so the result is an empty string if nothing is written.
  char message[256] = {};
  ADDPGetLastErrorMessage(h, message, sizeof message);
  return message;
}

void UseReceivePortSetting() {
  addpsettings::LoadResult settings = addpsettings::LoadSettings();
  if (settings.state == addpsettings::LoadResult::State::kRead && settings.settings.receivePorts)
    addp::SetReceivePorts(settings.settings.receivePorts->first, settings.settings.receivePorts->last);
  // Loading the settings also brings the password into memory. It is overwritten here because
  // freeing a string does not clear its bytes.
  if (std::string* password = settings.settings.defaultPassword ? &*settings.settings.defaultPassword : nullptr)
    addpsupport::SecureWipe(password->data(), password->size());
  std::atexit(WarnOfReceivePortFallback);
}

void PrintNoAnswerDiagnosis() {
  // The read flag goes along, since an empty list alone could also mean an unreadable table.
  InterfaceList entries;
  const bool read = addp::platform::ListInterfaces(&entries);
  std::fprintf(stderr, "%s", NoAnswerDiagnosis(entries, read, ThisSystemsFirewallFix(ReceivePorts())).c_str());
}

}  // namespace addpcli
