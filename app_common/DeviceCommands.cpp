/*
 * Takes the first answered description request as the device's return; the record itself is
 * discarded, and a full wait makes 61 requests with 60 pauses between.
 */
#include "DeviceCommands.h"

#include "ui.h"

namespace app {

bool WaitForDeviceToReturn(ADDPHandle handle, const MacAddress& mac, const std::function<void()>& beforePause) {
  ADDPDeviceInfo scratch{};
  bool answered = ADDPGetDeviceInfo(handle, &mac, &scratch) == 0;
  for (int further = 0; !answered && further < kFurtherPolls; ++further) {
    if (beforePause) beforePause();
    ui::Sleep(kPollPauseMs);
    answered = ADDPGetDeviceInfo(handle, &mac, &scratch) == 0;
  }
  return answered;
}

}  // namespace app
