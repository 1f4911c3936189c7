// plan.h - the plan file of "addp apply": one device a line, as CSV, and
// the same form written by "addp discover --csv".
#ifndef ADDP_CLI_PLAN_H
#define ADDP_CLI_PLAN_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "addp.h"

namespace addpcli {

// One device line of a plan: MAC,IP,MASK,GATEWAY (a fixed configuration)
// or MAC,dhcp. Addresses are in network byte order, as in ADDPDeviceInfo.
struct PlanLine {
  size_t lineNumber = 0;  // 1-based line of the file
  MacAddress mac{};
  bool dhcp = false;
  uint32_t ip = 0, mask = 0, gateway = 0;  // when !dhcp
};

struct PlanError {
  size_t lineNumber = 0;  // 0: the file as a whole
  std::string message;
};

// Reads a whole plan. Accepted: a UTF-8 byte-order mark, LF or CRLF line
// ends, blank lines, lines whose first character (after blanks) is '#',
// one header line before the first device (its first field "mac" or "mac
// address", any case), fields in double quotes ("" for a quote inside),
// blanks around fields, and further columns after GATEWAY (or after "dhcp"
// and two empty ones), which are ignored: discover --csv writes host name and
// product there. A gateway of 0.0.0.0 means none. Every error is returned,
// in line order; a plan with errors is not to be used at all.
struct Plan {
  std::vector<PlanLine> lines;
  std::vector<PlanError> errors;
};
Plan ParsePlan(std::string_view text);

// "FILE:LINE: message" (or "FILE: message" for the file as a whole).
std::string FormatPlanError(const std::string& file, const PlanError& error);

// Splits one CSV record into its fields (quotes removed, blanks around
// unquoted fields trimmed). False when a quote is not closed or text
// follows a closing quote.
bool SplitCsvRecord(std::string_view record, std::vector<std::string>* fields);

// One CSV field as written by discover --csv: quoted when it holds a comma,
// quote or blank at either end; a field that a spreadsheet would take for a
// formula (LooksLikeFormula: = + - @ or a full-width form, after any white
// space) gets a leading apostrophe, so that no
// device text becomes a formula on the technician's machine.
std::string CsvField(std::string_view text);

// The header and one row of discover --csv for a device: MAC, then "dhcp"
// and two empty columns for a device with DHCP on, else its IP address,
// subnet mask and gateway; then the read-only columns host name and product
// (as plain text) that apply ignores.
std::string DiscoveryCsvHeader();
std::string DiscoveryCsvRow(const ADDPDeviceInfo& device);
// For a device without DHCP that reports no IP address, mask or gateway, a
// comment line ("# MAC: reports no gateway ...") that says what is missing
// and how to plan it; empty for a device whose row is a plan line.
std::string DiscoveryCsvComment(const ADDPDeviceInfo& device);
// The whole of discover --csv: the header, then one row a device (the
// comment line instead for a device whose row would not be a plan line). A
// device that answered on two interfaces is written once (its first
// answer), so that the file is a plan as it stands.
std::string DiscoveryCsv(const std::vector<ADDPDeviceInfo>& devices);

// A subnet mask whose one bits are all at the top (0.0.0.0 and
// 255.255.255.255 included). The mask is in network byte order.
bool IsContiguousMask(uint32_t mask);

}  // namespace addpcli

#endif  // ADDP_CLI_PLAN_H
