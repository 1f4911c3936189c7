#include "ReceivePorts.h"

#include <cstdio>

#include "addp_receive_ports.h"

namespace app {

void UseReceivePorts(const addpsettings::LoadResult& settings) {
  if (const auto& ports = settings.settings.receivePorts) addp::SetReceivePorts(ports->first, ports->last);
}

void ReportReceivePortFallback(const char* program) {
  const uint64_t n = addp::ReceivePortFallbacks();
  if (n == 0) return;
  uint16_t first = 0, last = 0;
  addp::GetReceivePorts(&first, &last);
  std::fprintf(stderr,
               "%s: every receive port (%u-%u, receive-ports in addp.conf) was in use: %llu socket%s received on a "
               "port the system chose, which the firewall rules for the devices' answers do not let in; devices "
               "may have been missing from the list\n",
               program, first, last, static_cast<unsigned long long>(n), n == 1 ? "" : "s");
}

}  // namespace app
