// device_model.h - what one simulated device does with a request, without
// sockets: decides whether to answer, builds the answers and applies
// commands to the device's state.
#ifndef ADDP_DEVSIM_DEVICE_MODEL_H
#define ADDP_DEVSIM_DEVICE_MODEL_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "devsim.h"
#include "devsim_wire.h"

namespace devsim {

// A datagram ready to send; a device's discovery reply is built once and
// shared by every burst until the device changes.
using Datagram = std::shared_ptr<const std::vector<uint8_t>>;

class DeviceModel {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DeviceModel(DeviceConfig config)
      : config_(std::move(config)),
        discoveryReply_(std::make_shared<const std::vector<uint8_t>>(wire::EncodeDeviceReply(config_))) {}

  const DeviceConfig& config() const { return config_; }
  // For changes: the next discovery reply is built afresh.
  DeviceConfig& config() {
    discoveryReply_.reset();
    return config_;
  }

  // Whether the device is rebooting at this moment (and so deaf).
  bool Rebooting(Clock::time_point now) const { return now < silentUntil_; }

  // Handles one request that arrived at now. Returns the datagrams to send
  // back to the requester (the reply and its duplicates), or none. A command
  // with the right password changes the device's state; a reboot makes it
  // deaf for rebootSilence, starting after its reply.
  std::vector<Datagram> Handle(const wire::Request& request, Clock::time_point now);

 private:
  std::vector<Datagram> Replies(Datagram reply) const;

  DeviceConfig config_;
  Datagram discoveryReply_;
  Clock::time_point silentUntil_{};
  int unicastDiscoverySeen_ = 0;
};

}  // namespace devsim

#endif  // ADDP_DEVSIM_DEVICE_MODEL_H
