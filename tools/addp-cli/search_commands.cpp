// discover, info and interfaces: the commands that only ask.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "addp.h"
#include "cli_support.h"
#include "commands.h"
#include "device_view.h"
#include "interface_report.h"
#include "options.h"
#include "output.h"
#include "problems.h"
#include "session.h"

namespace addpcli {

// addp interfaces: the library's view of the host's interfaces, without a
// search.
int Interfaces(int argc, char** argv) {
  // The null flag pointers make getopt_long return the letter, so --json and -j arrive as the same
  // option. The entry of nulls ends the table.
  static const option kLong[] = {
      {"json", no_argument, nullptr, 'j'}, {"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  Options options;
  // A status of zero or more ends the command with that exit code; a negative one means go on.
  if (const int status = ParseOptions("interfaces", argc, argv, ":jh", kLong, &options); status >= 0) return status;
  if (!options.operands.empty()) return Usage("interfaces takes no operand", "interfaces");
  InterfaceList entries;
  if (!addp::platform::ListInterfaces(&entries)) {
    std::fprintf(stderr, "addp: the interface table cannot be read\n");
    return kExitLocalError;
  }
  HostAddresses hosts;  // the netmasks, which the library does not keep
  // The result is not tested: a failed read leaves hosts empty, and the interfaces are still
  // printed.
  ReadHostAddresses(&hosts);
  std::printf("%s", (options.json ? InterfaceJson(entries, hosts) : InterfaceTable(entries, hosts)).c_str());
  return kExitOk;
}

int Discover(int argc, char** argv) {
  // The options with a kOption value exist in the long form only, and so does --csv, whose letter
  // is not in the short option string passed to ParseOptions.
  static const option kLong[] = {{"json", no_argument, nullptr, 'j'},
                                 {"csv", no_argument, nullptr, 'c'},
                                 {"timeout-ms", required_argument, nullptr, 't'},
                                 {"idle-ms", required_argument, nullptr, 'i'},
                                 {"mac", required_argument, nullptr, kOptionMac},
                                 {"subnet", required_argument, nullptr, kOptionSubnet},
                                 {"product", required_argument, nullptr, kOptionProduct},
                                 {"problems", no_argument, nullptr, kOptionProblems},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  Options options;
  if (const int status = ParseOptions("discover", argc, argv, ":jt:i:h", kLong, &options); status >= 0) return status;
  if (!options.operands.empty()) return Usage("discover takes no operand", "discover");
  if (options.json && options.csv) return Usage("--json and --csv do not go together", "discover");
  const bool json = options.json;
  const uint32_t totalMs = options.totalMs, idleMs = options.idleMs;
  // Opened only after the options have passed, so a usage error never touches the library. Its
  // destructor closes the handle on every return below.
  Handle handle;
  if (!handle.h) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  // The idle time is capped at the total: idle 3000 with total 1000 searches with 1000 and 1000.
  // Only a negative result is a failure; 0 goes on to the report that nobody answered.
  const int32_t found = ADDPStartSyncSearchEx(handle.h, std::min(idleMs, totalMs), totalMs);
  if (found < 0) {
    std::fprintf(stderr, "addp: the search failed: %s\n", PlainText(LastErrorMessage(handle.h)).c_str());
    return kExitLocalError;
  }
  // Read before the results are fetched, so that it describes the search itself. A loss does not
  // stop the output; it decides the exit code further down.
  const std::string lost = LossReport(ADDPGetLastError(handle.h), LastErrorMessage(handle.h));
  std::vector<ADDPDeviceInfo> devices;
  ADDPDeviceInfo chunk[64];
  // The loop relies on each call handing out the next batch, and on 0 or less to end it: 130
  // devices would come as 64, 64 and 2.
  for (int32_t n; (n = ADDPGetSearchResults(handle.h, chunk, 64)) > 0;) devices.insert(devices.end(), chunk, chunk + n);

  // Problems are judged over every device that answered (two may share an
  // address), then the filter picks what is shown.
  HostAddresses hosts;
  // If this fails, hosts is empty and FindProblems claims no off-subnet; its other checks need
  // only the devices.
  ReadHostAddresses(&hosts);
  const std::vector<Problems> allProblems = FindProblems(devices, hosts);
  std::vector<ADDPDeviceInfo> shown;
  std::vector<Problems> shownProblems;
  // devices and allProblems share their index, and both output lists must grow together, because
  // the printers below get them as a pair.
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!options.filter.Matches(devices[i], allProblems[i])) continue;
    shown.push_back(devices[i]);
    shownProblems.push_back(allProblems[i]);
  }
  if (options.csv)
    std::printf("%s", DiscoverCsv(shown, shownProblems).c_str());
  else if (json)
    std::printf("%s", DiscoverJson(shown, shownProblems).c_str());
  else
    std::printf("%s", DiscoverTable(shown, shownProblems).c_str());
  // The note goes to standard error, which leaves the CSV or JSON on standard output intact. A
  // filter that matches nothing does not change the exit code.
  if (!devices.empty() && shown.empty())
    std::fprintf(stderr, "addp: %zu device%s answered, none that matches\n", devices.size(),
                 devices.size() == 1 ? "" : "s");
  // Tested before the empty list: when answers were lost, an empty list does not show that nobody
  // answered, so the timeout message would mislead.
  if (!lost.empty()) {
    std::fprintf(stderr, "%s", lost.c_str());
    return kExitAnswersLost;
  }
  if (devices.empty()) {
    std::fprintf(stderr, "addp: no device answered within %u ms\n", totalMs);
    PrintNoAnswerDiagnosis();
    return kExitTimeout;
  }
  return kExitOk;
}

int Info(int argc, char** argv) {
  static const option kLong[] = {
      {"json", no_argument, nullptr, 'j'}, {"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  Options options;
  if (const int status = ParseOptions("info", argc, argv, ":jh", kLong, &options); status >= 0) return status;
  if (options.operands.size() != 1)
    return Usage(options.operands.empty() ? "info needs a MAC address" : "info takes one MAC address", "info");
  const bool json = options.json;
  const auto mac = DeviceMac(options.operands[0], "info");
  if (!mac) return kExitUsage;
  Handle handle;
  if (!handle.h) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  // Zeroed first, so that a field the library does not fill has no presence bit and no stray
  // value.
  ADDPDeviceInfo info{};
  const int32_t rc = ADDPGetDeviceInfo(handle.h, &*mac, &info);
  // A silent device gets the timeout exit code, which scripts can tell from the local errors that
  // all other non-zero results become.
  if (rc == -2) {
    std::fprintf(stderr, "addp: %s did not answer in time\n", FormatMac(mac->bytes).c_str());
    return kExitTimeout;
  }
  if (rc != 0) {
    // The library's last error names what failed on this side.
    std::fprintf(stderr, "addp: cannot ask %s: %s\n", FormatMac(mac->bytes).c_str(),
                 PlainText(LastErrorMessage(handle.h)).c_str());
    return kExitLocalError;
  }
  if (json) {
    PrintJsonDevice(info, "");
    std::printf("\n");
  } else {
    PrintDeviceDetails(info);
  }
  return kExitOk;
}

}  // namespace addpcli
