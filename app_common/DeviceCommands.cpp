#include "DeviceCommands.h"

#include <cstring>

#include "ui.h"

namespace app {

DeviceError ReadLastError(ADDPHandle handle) {
  DeviceError error;
  error.code = ADDPGetLastError(handle);
  char buffer[255] = {};
  if (ADDPGetLastErrorMessage(handle, buffer, sizeof buffer) == 0)
    error.message.assign(buffer, strnlen(buffer, sizeof buffer));
  return error;
}

DeviceError CommandError(ADDPHandle handle, int32_t result) {
  DeviceError error = ReadLastError(handle);
  if (result == -1 && error.code == 0) {
    error.code = -1;
    error.message.clear();
  }
  return error;
}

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
