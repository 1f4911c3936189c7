// addp: find OKU device servers and send them ADDP commands from a shell.
// The commands are one table: addp --help, each command's --help and the
// dispatch are read from it.
#include <getopt.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "addp.h"
#include "apply.h"
#include "cli_support.h"
#include "commands.h"
#include "options.h"
#include "session.h"
#include "watch_command.h"

namespace addpcli {

namespace {

// In the order addp --help lists them.
const CliCommand kCommands[] = {
    {"discover", "discover [--json | --csv] [--timeout-ms=N] [--idle-ms=N] [FILTER]",
     "lists the devices that answer on every local IPv4 network",
     "usage: addp discover [-j | --json | --csv] [-t N | --timeout-ms=N] [-i N | --idle-ms=N] [--mac=MAC] "
     "[--subnet=CIDR] [--product=TEXT] [--problems]\n"
     "Searches every local IPv4 network and lists the devices that answer. The\n"
     "search ends N ms after it started (--timeout-ms, default 5000) or once no\n"
     "answer came for the idle time (--idle-ms, default 1000). --json prints an\n"
     "array of objects with every field instead of a table; --csv a plan for\n"
     "addp apply (MAC,IP,MASK,GATEWAY or MAC,dhcp,, then host name and product).\n"
     "Each device's problems are named (table: a column and a line each; --json:\n"
     "\"problems\"; --csv: a # comment): off-subnet, address-in-use, link-local,\n"
     "no-address, gateway-off-subnet. Only the devices that match are listed:\n"
     "--mac (that device), --subnet (its address inside CIDR), --product (TEXT in\n"
     "its product name, any case), --problems (one with a problem); each may be\n"
     "given more than once.\n",
     Discover},
    {"watch", "watch [--json] [--interval=SECONDS] [FILTER]",
     "reports the devices as they are found, change or are gone", kWatchHelp, RunWatch},
    {"info", "info [--json] MAC", "shows everything one device reports about itself",
     "usage: addp info [-j | --json] MAC\n"
     "Shows everything one device reports about itself (--json: as an object).\n",
     Info},
    {"interfaces", "interfaces [--json]", "lists the interfaces a search uses, and why it skips others",
     "usage: addp interfaces [-j | --json]\n"
     "Lists the host's interfaces without searching: name, IPv4 address with its\n"
     "prefix length, and whether a search uses it or why not (down, loopback, no\n"
     "IPv4 address, not multicast-capable, address not yet usable). --json prints\n"
     "an array of objects instead of a table, each address with its netmask.\n",
     Interfaces},
    {"set-network", "set-network [--password-stdin] [--allow-conflict] MAC IP MASK GATEWAY",
     "gives a device a fixed address, mask and gateway (DHCP off)",
     "usage: addp set-network [--password-stdin] [--allow-conflict] MAC IP MASK GATEWAY\n"
     "Gives the device a fixed IP address, subnet mask and gateway (DHCP off).\n"
     "Checked first, as a line of addp apply is (exit 5, nothing sent): a\n"
     "contiguous mask, a gateway inside the subnet, no 0.0.0.0, broadcast,\n"
     "loopback or multicast address, ADDP group or zero mask; then neither the\n"
     "subnet's network or broadcast address nor its own gateway, an address of\n"
     "this host or one another device holds (a short search tells).\n"
     "--allow-conflict sends those of the second kind on purpose (and skips the\n"
     "search). --password-stdin reads the device's root password as one line\n"
     "from standard input.\n",
     SendToDevice},
    {"dhcp", "dhcp [--password-stdin] MAC", "switches a device's DHCP client on",
     "usage: addp dhcp [--password-stdin] MAC\n"
     "Switches the device's DHCP client on. --password-stdin reads the device's\n"
     "root password as one line from standard input.\n",
     SendToDevice},
    {"reboot", "reboot [--password-stdin] MAC", "reboots a device",
     "usage: addp reboot [--password-stdin] MAC\n"
     "Reboots the device. --password-stdin reads the device's root password as\n"
     "one line from standard input.\n",
     SendToDevice},
    {"apply",
     "apply [--dry-run] [--json] [--jobs=N] [--password-stdin]\n"
     "                  [--allow-conflict=LINE] PLAN",
     "configures every device of a plan file (addp apply --help)", kApplyHelp, Apply},
};

// The end of addp --help, after the commands.
const char kUsageEnd[] =
    "-h, --help     shows this text (addp COMMAND --help: that command's)\n"
    "-V, --version  shows the version\n"
    "\n"
    "FILTER: --mac=MAC, --subnet=CIDR, --product=TEXT, --problems (devices whose\n"
    "settings cannot work from here: off-subnet, address-in-use, link-local,\n"
    "no-address, gateway-off-subnet).\n"
    "\n"
    "MAC is written 02:4F:4B:01:02:03. The password of set-network, dhcp and\n"
    "reboot is never taken from the command line: --password-stdin reads one\n"
    "line from standard input (not echoed on a terminal); else ADDP_PASSWORD\n"
    "(set and empty is an error); else a prompt on the controlling terminal\n"
    "when standard input is one; else the devices' default password, with a\n"
    "note on standard error: ADDP_DEFAULT_PASSWORD, else default-password of\n"
    "the settings file (ADDP_SETTINGS, else the installed addp.conf; see\n"
    "addp(1)). No core dump is written while a password is held.\n"
    "\n"
    "exit status: 0 done, 1 local error, 2 usage error, 3 no answer, 4 refused\n"
    "(a refusing device's code and text are printed), 5 plan error or\n"
    "conflicting addresses (apply, set-network), 6 not every line applied or\n"
    "unchanged, 7 answers were lost (discover), 130 interrupted (6 and 130:\n"
    "apply)\n";

// addp --help: the synopsis of each command, their summaries, then the
// global options, the operands' forms, the password and the exit statuses.
std::string UsageText() {
  std::string text = "usage: addp [--help | --version]\n";
  for (const CliCommand& c : kCommands) text += std::string("       addp ") + c.synopsis + "\n";
  text += "\n";
  for (const CliCommand& c : kCommands) {
    const std::string name = c.name;
    text += name + std::string(name.size() < 13 ? 13 - name.size() : 1, ' ') + c.summary + "\n";
  }
  return text + "\n" + kUsageEnd;
}

}  // namespace

const CliCommand* FindCommand(std::string_view name) {
  for (const CliCommand& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace addpcli

using namespace addpcli;

int main(int argc, char** argv) {
  static const option kLong[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  // Options before the command: "+" stops at the first operand, the command.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "+hV", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'h': std::printf("%s", UsageText().c_str()); return kExitOk;
      case 'V':
        std::printf("addp (ADDP tools) %d.%d.%d\n", ADDP_VERSION_MAJOR, ADDP_VERSION_MINOR, ADDP_VERSION_PATCH);
        return kExitOk;
      default: return Usage(UnknownOption(argv[optind - 1]));
    }
  }
  if (optind >= argc) return Usage("no command given");
  const std::string_view name = argv[optind];
  if (name == "help") {
    std::printf("%s", UsageText().c_str());
    return kExitOk;
  }
  const CliCommand* command = FindCommand(name);
  UseReceivePortSetting();
  if (!command) return Usage("unknown command \"" + PlainText(argv[optind]) + "\"");
  // The command's own argv: argv[0] is its name.
  return command->run(argc - optind, argv + optind);
}
