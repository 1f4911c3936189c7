// interfaces.cpp - the part of the interface listing that both platforms
// share: which loopback addresses a search uses, and the addresses of a
// search.
#include <algorithm>

#include "platform/platform.h"

namespace addp::platform {

void SettleLoopback(std::vector<InterfaceEntry>* entries) {
  const bool others = std::any_of(entries->begin(), entries->end(), [](const InterfaceEntry& e) {
    return !e.loopback && e.use == InterfaceUse::kSearched;
  });
  if (!others) return;
  for (InterfaceEntry& e : *entries)
    if (e.loopback && e.use == InterfaceUse::kSearched) e.use = InterfaceUse::kLoopback;
}

bool ListInterfaceAddresses(std::vector<uint32_t>* addresses) {
  addresses->clear();
  std::vector<InterfaceEntry> entries;
  if (!ListInterfaces(&entries)) return false;
  for (const InterfaceEntry& e : entries) {
    if (e.use != InterfaceUse::kSearched) continue;
    // An address that two interfaces carry gets one socket.
    if (std::find(addresses->begin(), addresses->end(), e.address) == addresses->end()) addresses->push_back(e.address);
  }
  return true;
}

}  // namespace addp::platform
