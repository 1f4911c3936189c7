/*
 * Decides a simulated device's answer to one request and keeps its state. Handle first drops what
 * the device would ignore, then either returns the cached discovery reply or carries out a command
 * and encodes its result. Commands clear that cache, so the next discovery shows the new state.
 * The current time is passed in, and the reboot silence is judged against it. MakeFullDevice
 * supplies configurations that differ by index.
 */
#include "device_model.h"

#include <arpa/inet.h>

#include <cstdio>

namespace devsim {

std::vector<Datagram> DeviceModel::Replies(Datagram reply) const {
  // The copies share one buffer, as only the pointer is repeated. Two duplicates give three
  // entries; a negative count is taken as 0.
  return std::vector<Datagram>(static_cast<size_t>(1 + std::max(0, config_.duplicateReplies)), reply);
}

std::vector<Datagram> DeviceModel::Handle(const wire::Request& request, Clock::time_point now) {
  if (config_.noReply || Rebooting(now) || request.magic != wire::kMagic) return {};

  if (request.operation == wire::kDiscovery) {
    if (request.target != wire::kAllDevices) {
      if (request.target != config_.mac) return {};
      // Only requests to the device's own MAC are counted. With a value of 2, the counter reads 0
      // and 1 for the first two, which are ignored, and the third is answered.
      if (unicastDiscoverySeen_++ < config_.answerDiscoveryAfter) return {};
    }
    if (!discoveryReply_)
      discoveryReply_ = std::make_shared<const std::vector<uint8_t>>(wire::EncodeDeviceReply(config_));
    return Replies(discoveryReply_);
  }

  uint16_t replyOperation = 0;
  switch (request.operation) {
    case wire::kSetNetwork: replyOperation = wire::kSetNetworkReply; break;
    case wire::kReboot: replyOperation = wire::kRebootReply; break;
    case wire::kSetDhcp: replyOperation = wire::kSetDhcpReply; break;
    default: return {};
  }
  // Commands name one device; the all-ones address is not one.
  if (request.target != config_.mac) return {};

  wire::CommandResult outcome;
  // Cleared before the password check, so a refused command also drops the cache; that costs one
  // rebuild.
  discoveryReply_.reset();
  if (request.password != config_.password) {
    outcome.result = config_.refusalResult;
    outcome.errorCode = config_.refusalErrorCode;
    outcome.message = config_.refusalMessage;
  } else {
    outcome.message = config_.successMessage;
    switch (request.operation) {
      case wire::kSetNetwork:
        config_.ipAddress = request.ipAddress;
        config_.subnetMask = request.subnetMask;
        config_.gatewayAddress = request.gateway;
        // Fixed addresses and DHCP exclude each other, so setting the network turns DHCP off.
        config_.dhcpEnabled = 0;
        break;
      case wire::kSetDhcp: config_.dhcpEnabled = request.enable ? 1 : 0; break;
      // The silence starts once the reply delay is over: a delay of 200 ms and a silence of 3000
      // ms make the device deaf for 3200 ms from now.
      case wire::kReboot: silentUntil_ = now + config_.replyDelay + config_.rebootSilence; break;
    }
  }
  // Comes after the switch, so the command has taken effect although nothing is sent.
  if (config_.noCommandReply) return {};
  return Replies(std::make_shared<const std::vector<uint8_t>>(
      wire::EncodeCommandReply(replyOperation, config_.mac, outcome, config_.malformed, config_.wideNumbers)));
}

DeviceConfig MakeFullDevice(uint32_t index, const std::string& password) {
  DeviceConfig d;
  // The low 24 bits of the index fill the last three bytes: 0x010203 gives 02:4F:4B:01:02:03. MACs
  // repeat beyond that range.
  d.mac = {0x02,
           0x4F,
           0x4B,
           static_cast<uint8_t>(index >> 16),
           static_cast<uint8_t>(index >> 8),
           static_cast<uint8_t>(index)};
  // 10.1.0.1 for index 0, counting up.
  const uint32_t host = 0x0A010001u + index;
  d.ipAddress = htonl(host);
  d.subnetMask = htonl(0xFF000000u);
  d.gatewayAddress = htonl(0x0A000001u);
  d.dnsAddress = htonl(0x0A000002u);
  d.dhcpEnabled = 0;
  char name[32];
  std::snprintf(name, sizeof name, "oku-%06u", index);
  d.hostName = name;
  d.domain = "lab.example";
  // The remainders keep these small numbers in range, 1 to 16 and 0 to 6, while varying them
  // between devices.
  d.hardwareType = static_cast<uint8_t>(1 + index % 16);
  d.hardwareRevision = static_cast<uint8_t>(index % 7);
  d.firmwareRevision = "OKU-FW 2.4.1";
  d.productName = "ReriRerure TS 4";
  d.radaZaduPort = 771;
  d.portCount = 4;
  d.advisory = static_cast<uint16_t>(index & 0xFFFF);
  d.ext224 = std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, static_cast<uint8_t>(index)};
  d.ext225 = 0x0225;
  d.ext227 = 0x0227;
  d.ext228 = 0x0228;
  d.ext229 = std::vector<uint8_t>{'S', 'N', static_cast<uint8_t>('0' + index % 10)};
  d.ext230 = 0x0230;
  d.password = password;
  return d;
}

}  // namespace devsim
