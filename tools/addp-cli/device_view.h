// device_view.h - devices as discover and watch show them: the JSON object
// of a device, the filters both commands take, and discover's table, JSON
// array and CSV with each device's problems.
#ifndef ADDP_CLI_DEVICE_VIEW_H
#define ADDP_CLI_DEVICE_VIEW_H

#include <cstdint>
#include <string>
#include <vector>

#include "addp.h"
#include "problems.h"

namespace addpcli {

// The JSON object of a device, as discover --json, info --json and watch
// print it ("mac", "interfaceAddress", "ipAddress", ... "advisory"; null
// for a field the device did not send). extra, when not empty, is added
// after the last key as it stands (", \"problems\": [...]").
std::string DeviceJson(const ADDPDeviceInfo& device, const std::string& extra = "");

// --mac MAC, --subnet CIDR, --product TEXT and --problems. Each option may
// be given more than once: a device passes when it matches one of the
// values of every kind given.
struct DeviceFilter {
  std::vector<MacAddress> macs;
  struct Subnet {
    uint32_t network = 0, netmask = 0;  // network byte order
  };
  std::vector<Subnet> subnets;
  std::vector<std::string> products;  // found anywhere in the product name, ASCII letters in any case
  bool problemsOnly = false;

  bool Empty() const { return macs.empty() && subnets.empty() && products.empty() && !problemsOnly; }
  bool Matches(const ADDPDeviceInfo& device, const Problems& problems) const;
};

// The long options of the filter, for getopt_long (values above 255, so no
// short option takes them).
enum FilterOption : int { kOptionMac = 0x100, kOptionSubnet, kOptionProduct, kOptionProblems };
// Takes one filter option and its value; false with a message fit for a
// usage error when the value is not one.
bool AddFilterOption(int option, const char* value, DeviceFilter* filter, std::string* error);
// "10.1.0.0/16" (host bits are dropped: 10.1.2.3/16 is 10.1.0.0/16).
bool ParseCidr(std::string_view text, DeviceFilter::Subnet* subnet);

// The cells of a device in discover's and watch's tables: MAC address, IP
// address, subnet mask, gateway, DHCP, interface, host name, product (texts
// made plain), problems (codes).
std::vector<std::string> DeviceTableHeading();
std::vector<std::string> DeviceTableCells(const ADDPDeviceInfo& device, const Problems& problems);

// discover's three outputs for devices and their problems (one entry each):
// the table, then under "Problems:" a line a problem ("  MAC  code: text",
// indented: every line that starts with a MAC address is a device); the JSON
// array, each object with a "problems" key; the CSV plan, each device with
// problems preceded by a comment line "# MAC: code: text; code: text" (apply skips
// comments). A device that answered twice is written once.
std::string DiscoverTable(const std::vector<ADDPDeviceInfo>& devices, const std::vector<Problems>& problems);
std::string DiscoverJson(const std::vector<ADDPDeviceInfo>& devices, const std::vector<Problems>& problems);
std::string DiscoverCsv(const std::vector<ADDPDeviceInfo>& devices, const std::vector<Problems>& problems);

}  // namespace addpcli

#endif  // ADDP_CLI_DEVICE_VIEW_H
