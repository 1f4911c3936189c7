#include "ListLimit.h"

#include <vector>

namespace app {

void DropWaitingResults(ADDPHandle handle) {
  std::vector<ADDPDeviceInfo> scratch(64);
  for (int waiting = ADDPGetSearchResultCount(handle); waiting > 0;) {
    const int taken = ADDPGetSearchResults(handle, scratch.data(), static_cast<uint32_t>(scratch.size()));
    if (taken <= 0) break;
    waiting -= taken;
  }
}

}  // namespace app
