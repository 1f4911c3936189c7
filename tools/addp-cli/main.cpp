// addp: find OKU device servers and send them ADDP commands from a shell.
#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "addp.h"
#include "addp_receive_ports.h"
#include "apply.h"
#include "cli_support.h"
#include "secure_wipe.h"
#include "plan.h"
#include "interface_report.h"
#include "device_view.h"
#include "problems.h"
#include "watch_command.h"
#include "plan_checks.h"

using namespace addpcli;

namespace {

// Shown for --help and for the command "help". A missing or unknown command gets the short message
// of Usage instead. The exit statuses listed here are what scripts rely on, so they must stay in
// step with the kExit values.
const char kUsage[] =
    "usage: addp [--help | --version]\n"
    "       addp discover [--json | --csv] [--timeout-ms=N] [--idle-ms=N] [FILTER]\n"
    "       addp watch [--json] [--interval=SECONDS] [FILTER]\n"
    "       addp info [--json] MAC\n"
    "       addp interfaces [--json]\n"
    "       addp set-network [--password-stdin] [--allow-conflict] MAC IP MASK GATEWAY\n"
    "       addp dhcp [--password-stdin] MAC\n"
    "       addp reboot [--password-stdin] MAC\n"
    "       addp apply [--dry-run] [--json] [--jobs=N] [--password-stdin]\n"
    "                  [--allow-conflict=LINE] PLAN\n"
    "\n"
    "discover     lists the devices that answer on every local IPv4 network\n"
    "watch        reports the devices as they are found, change or are gone\n"
    "info         shows everything one device reports about itself\n"
    "interfaces   lists the interfaces a search uses, and why it skips others\n"
    "set-network  gives a device a fixed address, mask and gateway (DHCP off)\n"
    "dhcp         switches a device's DHCP client on\n"
    "reboot       reboots a device\n"
    "apply        configures every device of a plan file (addp apply --help)\n"
    "\n"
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

struct CommandHelp {
  const char* name;
  const char* text;
};
// ParseOptions prints the entry of the command it is given, so each command that goes through it
// needs one here. The texts of apply and watch are defined elsewhere and only listed.
const CommandHelp kCommandHelp[] = {
    {"discover",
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
     "given more than once.\n"},
    {"info",
     "usage: addp info [-j | --json] MAC\n"
     "Shows everything one device reports about itself (--json: as an object).\n"},
    {"interfaces",
     "usage: addp interfaces [-j | --json]\n"
     "Lists the host's interfaces without searching: name, IPv4 address with its\n"
     "prefix length, and whether a search uses it or why not (down, loopback, no\n"
     "IPv4 address, not multicast-capable, address not yet usable). --json prints\n"
     "an array of objects instead of a table, each address with its netmask.\n"},
    {"set-network",
     "usage: addp set-network [--password-stdin] [--allow-conflict] MAC IP MASK GATEWAY\n"
     "Gives the device a fixed IP address, subnet mask and gateway (DHCP off).\n"
     "Checked first, as a line of addp apply is (exit 5, nothing sent): a\n"
     "contiguous mask, a gateway inside the subnet, no 0.0.0.0, broadcast,\n"
     "loopback or multicast address, ADDP group or zero mask; then neither the\n"
     "subnet's network or broadcast address nor its own gateway, an address of\n"
     "this host or one another device holds (a short search tells).\n"
     "--allow-conflict sends those of the second kind on purpose (and skips the\n"
     "search). --password-stdin reads the device's root password as one line\n"
     "from standard input.\n"},
    {"dhcp",
     "usage: addp dhcp [--password-stdin] MAC\n"
     "Switches the device's DHCP client on. --password-stdin reads the device's\n"
     "root password as one line from standard input.\n"},
    {"reboot",
     "usage: addp reboot [--password-stdin] MAC\n"
     "Reboots the device. --password-stdin reads the device's root password as\n"
     "one line from standard input.\n"},
    {"apply", kApplyHelp},
    {"watch", kWatchHelp},
};

// Gives nullptr for a name that is not in the table.
const char* HelpOf(std::string_view command) {
  for (const CommandHelp& h : kCommandHelp)
    if (command == h.name) return h.text;
  return nullptr;
}

// A usage error: one line saying what is wrong, one saying where help is.
int Usage(const std::string& message, const char* command = nullptr) {
  // With command "info" the hint reads "Try 'addp info --help'", without one "Try 'addp --help'".
  // The temporary string that holds the name lives until fprintf returns.
  std::fprintf(stderr, "addp: %s\nTry 'addp %s--help' for more information.\n", message.c_str(),
               command ? (std::string(command) + " ").c_str() : "");
  // Returning the status lets callers write "return Usage(...)".
  return kExitUsage;
}

// A password buffer that is wiped when it goes away.
struct Password {
  // Two bytes more than the longest password: one for a carriage return that ReadLine stores
  // before it drops it, one for the ending NUL.
  char text[ADDP_MAX_PASSWORD + 2] = {};
  ~Password() { addpsupport::SecureWipe(text, sizeof text); }
};

#if defined(_WIN32)
// Writes to the console itself (CONOUT$), not to standard error, so that a
// prompt shows when the output goes to a file; standard error when there is
// no console.
void WriteToConsole(const char* text) {
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "%s", text);
    std::fflush(stderr);
    return;
  }
  DWORD written = 0;
  WriteFile(console, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(console);
}
bool StdinIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so a pipe or a file on standard input counts
  // as no terminal.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
bool ReadStdinByte(char* c) { return _read(0, c, 1) == 1; }
// Switches the console's echo off while a password is typed.
class EchoOff {
 public:
  EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)), saved_(0) {
    // have_ becomes true only when the old mode was read and the new one set, so Restore never
    // writes back a mode that was not saved.
    have_ = GetConsoleMode(input_, &saved_) != 0 && SetConsoleMode(input_, saved_ & ~ENABLE_ECHO_INPUT) != 0;
  }
  ~EchoOff() { Restore(); }
  void Restore() const {
    if (have_) {
      SetConsoleMode(input_, saved_);
      have_ = false;
      // With echo off the user's Enter does not show either, so the line is ended here.
      WriteToConsole("\n");
    }
  }

 private:
  HANDLE input_;
  DWORD saved_;
  // Mutable because Restore is const and is called on const objects. It also makes a second
  // Restore, such as the destructor's, do nothing.
  mutable bool have_ = false;
};
#else
bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
// Reads a single byte without stdio's buffer, so what follows the password line stays in standard
// input for a later reader. End of input and an error both give false.
bool ReadStdinByte(char* c) { return read(STDIN_FILENO, c, 1) == 1; }
// Switches a terminal's echo off (the newline still shows) while a
// password is typed on it.
class EchoOff {
 public:
  explicit EchoOff(int fd = STDIN_FILENO) : fd_(fd) {
    // On a pipe or a file have_ stays false and the class does nothing, so callers need not ask
    // first whether the input is a terminal.
    have_ = isatty(fd_) && tcgetattr(fd_, &saved_) == 0;
    if (have_) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      quiet.c_lflag |= ECHONL;
      // TCSAFLUSH also discards what was typed before but not yet read, so earlier keystrokes do
      // not end up in the password.
      tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
  }
  ~EchoOff() { Restore(); }
  void Restore() const {
    if (have_) {
      tcsetattr(fd_, TCSAFLUSH, &saved_);
      have_ = false;
    }
  }

 private:
  int fd_;
  termios saved_{};
  mutable bool have_ = false;
};
#endif

// No core file while the process holds a password: a crash must not leave
// one on disk, and nothing else may read this process's memory.
void NoCoreDumps() {
#if !defined(_WIN32)
  // The two calls complement each other: Linux does not apply the size limit when core dumps are
  // piped to a program, while a process that is not dumpable writes none. The latter also keeps
  // other processes of the same user from attaching to it.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// Reads one line from standard input into password: up to a newline (a
// carriage return before it is dropped) or the end of input. False when the
// line is longer than a password may be.
bool ReadLine(Password* password, size_t* length, bool (*readByte)(char*) = ReadStdinByte) {
  // Stores at most ADDP_MAX_PASSWORD + 1 bytes but reads on to the newline, so the rest of an
  // overlong line is not left behind as the next input.
  size_t n = 0;
  bool tooLong = false;
  char c = 0;
  while (readByte(&c) && c != '\n') {
    if (n < sizeof password->text - 1)
      password->text[n++] = c;
    else
      tooLong = true;
  }
  c = 0;
  // Done before the length is judged: a password of exactly ADDP_MAX_PASSWORD bytes followed by a
  // carriage return has n one too high here and fits after this line. Without the carriage return,
  // the same number of bytes is too long.
  if (n > 0 && password->text[n - 1] == '\r') password->text[--n] = '\0';
  password->text[n] = '\0';
  *length = n;
  // An empty line returns true with a length of 0; what that means is up to the caller.
  return !tooLong && n <= ADDP_MAX_PASSWORD;
}

// Fills password, in this order: one line of standard input (fromStdin),
// ADDP_PASSWORD, a prompt on a terminal, the devices' default password
// (said on standard error). False (with a message) when there is none or
// it is too long.
#if !defined(_WIN32)
int ttyFd = -1;
// ReadLine takes a plain function pointer, which cannot carry a descriptor, so the terminal's
// descriptor is passed through ttyFd.
bool ReadTtyByte(char* c) { return read(ttyFd, c, 1) == 1; }
#endif

// The first source that applies decides. An empty standard input or an empty ADDP_PASSWORD is an
// error and does not fall through to the next source; only an empty answer at the prompt leads on
// to the default password.
bool ReadPassword(bool fromStdin, Password* password) {
  // Has to come before the first byte of a password is in memory.
  NoCoreDumps();
  const auto tooLong = [] {
    std::fprintf(stderr, "addp: the password is longer than %d bytes\n", ADDP_MAX_PASSWORD);
    return false;
  };
  size_t n = 0;
  if (fromStdin) {
    // On a terminal it is typed: not shown.
    const EchoOff quiet;
    const bool fits = ReadLine(password, &n);
    // Echo comes back before a message is printed or the function returns; the destructor then
    // finds nothing left to do.
    quiet.Restore();
    if (!fits) return tooLong();
    if (n == 0) {
      std::fprintf(stderr, "addp: --password-stdin: no password on standard input\n");
      return false;
    }
    return true;
  }
  if (const char* env = std::getenv("ADDP_PASSWORD")) {
    const size_t size = std::strlen(env);
    if (size > ADDP_MAX_PASSWORD) return tooLong();
    if (size == 0) {
      std::fprintf(stderr,
                   "addp: ADDP_PASSWORD is set but empty; give the password, or unset it for the devices' default "
                   "password\n");
      return false;
    }
    // size + 1 takes the ending NUL along. It fits, as size is at most ADDP_MAX_PASSWORD here.
    std::memcpy(password->text, env, size + 1);
    return true;
  }
  if (StdinIsTerminal()) {
#if defined(_WIN32)
    WriteToConsole("Password for root (empty for the default): ");
    const EchoOff quiet;
    const bool fits = ReadLine(password, &n);
    quiet.Restore();
#else
    // The controlling terminal, not standard error: the prompt shows when
    // the output goes to a file, and the answer is read where it is typed.
    ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool fits = true;
    // When the terminal cannot be opened, n stays 0 and fits stays true, so the code goes on to
    // the default password as if the answer had been empty.
    if (ttyFd >= 0) {
      static const char kPrompt[] = "Password for root (empty for the default): ";
      if (write(ttyFd, kPrompt, sizeof kPrompt - 1) < 0) {
        // Nothing to do: the read below still takes what is typed.
      }
      const EchoOff quiet(ttyFd);
      fits = ReadLine(password, &n, ReadTtyByte);
      // Must come before close: the saved settings can only be put back through an open
      // descriptor. It also clears have_, so the destructor does not touch the descriptor number
      // after it is closed.
      quiet.Restore();
      close(ttyFd);
      ttyFd = -1;
    }
#endif
    if (!fits) return tooLong();
    // An empty answer falls out of this block to the default password, as the prompt says.
    if (n > 0) return true;
  }
  // Reads the settings again rather than keeping the password from the start of the program, where
  // UseReceivePortSetting wipes its copy.
  DefaultPassword fallback = ResolveDefaultPassword(std::getenv("ADDP_DEFAULT_PASSWORD"), addpsettings::LoadSettings());
  if (!fallback.error.empty()) {
    std::fprintf(stderr, "addp: %s\n", fallback.error.c_str());
    return false;
  }
  if (fallback.value.size() > ADDP_MAX_PASSWORD) {
    // The copy in fallback is wiped both here and after the copy below, so that neither path
    // leaves this buffer filled.
    addpsupport::SecureWipe(fallback.value.data(), fallback.value.size());
    return tooLong();
  }
  std::memcpy(password->text, fallback.value.data(), fallback.value.size());
  password->text[fallback.value.size()] = '\0';
  addpsupport::SecureWipe(fallback.value.data(), fallback.value.size());
  // Goes to standard error, so the output of the command stays as a script expects it.
  std::fprintf(stderr, "addp: no password given: using the devices' default password from %s\n",
               fallback.source.c_str());
  return true;
}

// Accepts plain digits from 1 to 4294967295. "5000ms" fails because the number does not reach the
// end of the text, "-1" because from_chars takes no sign for an unsigned type, a larger number
// because it is out of range. out is written only on success.
bool ParseMillis(const char* text, uint32_t* out) {
  const std::string_view s(text);
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v == 0) return false;
  *out = v;
  return true;
}

// The device's MAC address, or nullopt after a usage message.
std::optional<MacAddress> DeviceMac(const char* text, const char* command) {
  auto mac = ParseMac(text);
  if (!mac) {
    Usage("\"" + PlainText(text) + "\" is not a MAC address like 02:4F:4B:01:02:03", command);
    return std::nullopt;
  }
  static const uint8_t kAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (std::memcmp(mac->bytes, kAll, 6) == 0) {
    Usage("FF:FF:FF:FF:FF:FF stands for every device; name one device", command);
    return std::nullopt;
  }
  return mac;
}

// The options of a command, parsed with getopt_long: argv[0] is the
// command's name. Options and operands may come in any order; "--" ends
// the options. Returns -1 when done, else the status to exit with (after
// --help or a usage error).
struct Options {
  // Shared by the commands parsed in this file. Each one's own option table decides which fields
  // can change, the others keep these defaults.
  bool json = false;
  bool csv = false;
  bool passwordStdin = false;
  bool allowConflict = false;
  uint32_t totalMs = 5000, idleMs = 1000;
  DeviceFilter filter;
  // Points into argv, so nothing here is to be freed.
  std::vector<char*> operands;
};

// What getopt_long refused: a long option as written (up to any '='), or
// the short option letter.
std::string UnknownOption(const char* argument) {
  const std::string_view arg = argument;
  // The text says "or value" because getopt_long also refuses a value on an option that takes
  // none: --json=1 ends up here and is reported as --json.
  if (arg.substr(0, 2) == "--") return "unknown option or value " + PlainText(arg.substr(0, arg.find('=')));
  return std::string("unknown option -") + (std::isprint(optopt) ? static_cast<char>(optopt) : '?');
}

int ParseOptions(const char* command, int argc, char** argv, const char* shortOptions, const option* longOptions,
                 Options* out) {
  // Keeps getopt_long from printing messages of its own; the ones below replace them.
  opterr = 0;
  optind = 0;  // start afresh (glibc and mingw-w64 both reset on 0)
  for (int c; (c = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1;) {
    // The letters c, p and a come from long options only, since no caller lists them among its
    // short options.
    switch (c) {
      // Help ends the parsing at once, so later arguments are not checked.
      case 'h': std::printf("%s", HelpOf(command)); return kExitOk;
      case 'j': out->json = true; break;
      case 'c': out->csv = true; break;
      case 'p': out->passwordStdin = true; break;
      case 'a': out->allowConflict = true; break;
      case 't':
      case 'i':
        // Both options share one parser: t sets the limit of the whole search, i the idle time.
        if (!ParseMillis(optarg, c == 't' ? &out->totalMs : &out->idleMs))
          return Usage(std::string(c == 't' ? "--timeout-ms" : "--idle-ms") +
                           " needs a number of milliseconds above 0, not \"" + PlainText(optarg) + "\"",
                       command);
        break;
      case kOptionMac:
      case kOptionSubnet:
      case kOptionProduct:
      case kOptionProblems: {
        std::string error;
        if (!AddFilterOption(c, optarg, &out->filter, &error)) return Usage(error, command);
        break;
      }
      // getopt_long returns ':' for a missing value, and not '?', because the callers' short
      // option strings begin with a colon.
      case ':': return Usage(std::string("option ") + PlainText(argv[optind - 1]) + " needs a value", command);
      default: return Usage(UnknownOption(argv[optind - 1]), command);
    }
  }
  // getopt_long has moved the operands behind the options by now, in their given order, so they
  // are simply what remains from optind on.
  for (int i = optind; i < argc; ++i) out->operands.push_back(argv[i]);
  // The exit statuses are 0 or more, so callers test for status >= 0 to see whether they must
  // stop. Help returns 0 and counts as a reason to stop.
  return -1;
}

// An open library handle, closed on every path.
struct Handle {
  // The handle may be null, so callers test h before use. The struct owns it and should not be
  // copied, as each copy would close it again.
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ~Handle() {
    if (h) ADDPClose(h);
  }
};

std::string LastErrorMessage(ADDPHandle h) {
  // Zeroed first, so the result is an empty string when the library writes nothing into it.
  char message[256] = {};
  ADDPGetLastErrorMessage(h, message, sizeof message);
  return message;
}

// Writes no newline; Info adds it.
void PrintJsonDevice(const ADDPDeviceInfo& d, const char* indent) {
  std::printf("%s%s", indent, DeviceJson(d).c_str());
}

std::string Text(const char* value) { return PlainText(std::string_view(value, strnlen(value, 256))); }

// Shows absent fields as N/A, so that a device that sent no gateway differs from one that reported
// 0.0.0.0. The interface address has no such bit and is always printed.
void PrintDeviceDetails(const ADDPDeviceInfo& d) {
  const uint32_t f = d.presentFields;
  auto line = [](const char* name, const std::string& value) { std::printf("%-18s %s\n", name, value.c_str()); };
  auto absent = std::string("N/A");
  line("MAC address:", (f & ADDP_FIELD_MAC) ? FormatMac(d.macAddress) : absent);
  line("Interface:", FormatIpv4(d.interfaceAddress));
  line("IP address:", (f & ADDP_FIELD_IP) ? FormatIpv4(d.ipAddress) : absent);
  line("Subnet mask:", (f & ADDP_FIELD_MASK) ? FormatIpv4(d.subnetMask) : absent);
  line("Gateway:", (f & ADDP_FIELD_GATEWAY) ? FormatIpv4(d.gatewayAddress) : absent);
  line("DNS:", (f & ADDP_FIELD_DNS) ? FormatIpv4(d.dnsAddress) : absent);
  line("DHCP:", (f & ADDP_FIELD_DHCP) ? (d.dhcpEnabled == 1 ? "Enabled" : "Disabled") : absent);
  line("Host name:", (f & ADDP_FIELD_HOST_NAME) ? Text(d.hostName) : absent);
  line("Domain:", (f & ADDP_FIELD_DOMAIN) ? Text(d.domain) : absent);
  line("Product:", (f & ADDP_FIELD_PRODUCT_NAME) ? Text(d.productName) : absent);
  line("Firmware:", (f & ADDP_FIELD_FW_REVISION) ? Text(d.firmwareRevision) : absent);
  line("Hardware type:", (f & ADDP_FIELD_HW_TYPE) ? std::to_string(d.hardwareType) : absent);
  line("Hardware revision:", (f & ADDP_FIELD_HW_REVISION) ? std::to_string(d.hardwareRevision) : absent);
  line("Port count:", (f & ADDP_FIELD_PORT_COUNT) ? std::to_string(d.portCount) : absent);
  line("RadaZadu port:", (f & ADDP_FIELD_RADAZADU_PORT) ? std::to_string(d.radaZaduPort) : absent);
  line("Advisory:", (f & ADDP_FIELD_ADVISORY) ? std::to_string(d.advisory) : absent);
}

// FirewallFixFor compares the ports with the settings' defaults to decide whether the shipped
// firewalld service fits, while the library listens on its own defaults. If the two differed, the
// advice would name the wrong ports, so the build stops instead.
static_assert(addpsettings::kDefaultReceivePorts.first == addp::kDefaultReceivePortFirst &&
              addpsettings::kDefaultReceivePorts.last == addp::kDefaultReceivePortLast);

// Asks the library for the range in force, which may come from the settings file, and not for the
// configured value.
addpsettings::PortRange ReceivePorts() {
  addpsettings::PortRange ports;
  addp::GetReceivePorts(&ports.first, &ports.last);
  return ports;
}

// After a search that nobody answered: which interfaces it used, and the
// common causes, on standard error.
void PrintNoAnswerDiagnosis() {
  InterfaceList entries;
  const bool read = addp::platform::ListInterfaces(&entries);
  std::fprintf(stderr, "%s", NoAnswerDiagnosis(entries, read, ThisSystemsFirewallFix(ReceivePorts())).c_str());
}

// At exit: a search or command that found every receive port taken
// listened where the firewall rules do not let answers in.
void WarnOfReceivePortFallback() {
  // Runs through atexit, so it covers the commands however they return, and says nothing when no
  // socket had to fall back.
  if (const uint64_t n = addp::ReceivePortFallbacks(); n > 0) {
    const addpsettings::PortRange ports = ReceivePorts();
    std::fprintf(stderr,
                 "addp: every receive port (%u-%u, receive-ports in addp.conf) was in use: %llu socket%s "
                 "received on a port the system chose, which the firewall rules for the devices' answers do "
                 "not let in; answers may be missing\n",
                 ports.first, ports.last, static_cast<unsigned long long>(n), n == 1 ? "" : "s");
  }
}

// The receive ports of the settings file, for every search and command;
// a file that cannot be used leaves the default ports (and is reported
// where its password is needed).
void UseReceivePortSetting() {
  addpsettings::LoadResult settings = addpsettings::LoadSettings();
  // Ports are set only from a file that was read and names them. main calls this before it runs a
  // command, so the searches and commands start with the right range.
  if (settings.state == addpsettings::LoadResult::State::kRead && settings.settings.receivePorts)
    addp::SetReceivePorts(settings.settings.receivePorts->first, settings.settings.receivePorts->last);
  // Loading the settings also brings in the default password, which is not needed here, so this
  // copy is wiped at once.
  if (std::string* password = settings.settings.defaultPassword ? &*settings.settings.defaultPassword : nullptr)
    addpsupport::SecureWipe(password->data(), password->size());
  std::atexit(WarnOfReceivePortFallback);
}

// addp interfaces: the library's view of the host's interfaces, without a
// search.
int Interfaces(int argc, char** argv) {
  static const option kLong[] = {
      {"json", no_argument, nullptr, 'j'}, {"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  Options options;
  if (const int status = ParseOptions("interfaces", argc, argv, ":jh", kLong, &options); status >= 0) return status;
  if (!options.operands.empty()) return Usage("interfaces takes no operand", "interfaces");
  InterfaceList entries;
  if (!addp::platform::ListInterfaces(&entries)) {
    std::fprintf(stderr, "addp: the interface table cannot be read\n");
    return kExitLocalError;
  }
  // Left empty when the read fails: the interfaces are still listed then, just without netmask and
  // prefix.
  HostAddresses hosts;  // the netmasks, which the library does not keep
  ReadHostAddresses(&hosts);
  std::printf("%s", (options.json ? InterfaceJson(entries, hosts) : InterfaceTable(entries, hosts)).c_str());
  return kExitOk;
}

int Discover(int argc, char** argv) {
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
  Handle handle;
  if (!handle.h) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  // The idle time cannot usefully exceed the whole search: with --timeout-ms=500 and the default
  // idle time of 1000, both become 500.
  const int32_t found = ADDPStartSyncSearchEx(handle.h, std::min(idleMs, totalMs), totalMs);
  if (found < 0) {
    std::fprintf(stderr, "addp: the search failed: %s\n", PlainText(LastErrorMessage(handle.h)).c_str());
    return kExitLocalError;
  }
  // Taken straight after the search, before another call on the handle can replace its last error.
  const std::string lost = LossReport(ADDPGetLastError(handle.h), LastErrorMessage(handle.h));
  std::vector<ADDPDeviceInfo> devices;
  ADDPDeviceInfo chunk[64];
  // Fetches up to 64 results at a time until a call gives none or fails.
  for (int32_t n; (n = ADDPGetSearchResults(handle.h, chunk, 64)) > 0;) devices.insert(devices.end(), chunk, chunk + n);

  // Problems are judged over every device that answered (two may share an
  // address), then the filter picks what is shown.
  HostAddresses hosts;
  ReadHostAddresses(&hosts);
  // Filtering first would hide conflicts: with --mac naming one of two devices that share an
  // address, the other would be gone and the shared address would not be noticed.
  const std::vector<Problems> allProblems = FindProblems(devices, hosts);
  std::vector<ADDPDeviceInfo> shown;
  std::vector<Problems> shownProblems;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!options.filter.Matches(devices[i], allProblems[i])) continue;
    // Both vectors grow together, because the output functions pair them by index.
    shown.push_back(devices[i]);
    shownProblems.push_back(allProblems[i]);
  }
  if (options.csv)
    std::printf("%s", DiscoverCsv(shown, shownProblems).c_str());
  else if (json)
    std::printf("%s", DiscoverJson(shown, shownProblems).c_str());
  else
    std::printf("%s", DiscoverTable(shown, shownProblems).c_str());
  // Answers that the filter left out are no failure: the note goes to standard error, and the exit
  // status is still 0 unless answers were lost.
  if (!devices.empty() && shown.empty())
    std::fprintf(stderr, "addp: %zu device%s answered, none that matches\n", devices.size(),
                 devices.size() == 1 ? "" : "s");
  // Comes after the output, so the devices that were found are still printed, and before the check
  // for no devices: when answers were lost, an empty list does not show that nobody answered.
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
  ADDPDeviceInfo info{};
  // mac is an optional, so &*mac is the address of the MacAddress inside it.
  const int32_t rc = ADDPGetDeviceInfo(handle.h, &*mac, &info);
  // -2 is the result for a missing answer and gets its own exit status; other results than 0 are
  // reported as errors on this side.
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

// The checks of apply's plan lines for set-network's one device, before the
// password is asked for: the addresses no device may have, then, after a
// short search, the addresses other devices or this host hold (these
// --allow-conflict lets through). -1 to go on, else the exit status.
int CheckSetNetworkAddresses(const MacAddress& mac, const uint32_t addresses[3], bool allowConflict) {
  const std::vector<HostAddress> host = ListHostAddresses();
  std::map<std::string, ADDPDeviceInfo> found;
  // Prints each conflict and tells whether one of them stops the command. A fixed conflict always
  // counts as an error; the others turn into warnings with --allow-conflict.
  const auto refuse = [&](const std::vector<Conflict>& conflicts) {
    size_t errors = 0;
    for (const Conflict& c : conflicts) {
      if (!c.fixed && allowConflict) {
        std::fprintf(stderr, "addp: warning: %s (sent all the same: --allow-conflict)\n", c.message.c_str());
      } else {
        std::fprintf(stderr, "addp: %s\n", c.message.c_str());
        ++errors;
      }
    }
    if (errors) std::fprintf(stderr, "addp: set-network: nothing was sent\n");
    return errors > 0;
  };
  // The first pass runs with no devices in found, so it needs no search and catches what the
  // addresses and this host alone can show.
  std::vector<Conflict> first = CheckSetNetwork(mac, addresses[0], addresses[1], addresses[2], found, host);
  const bool fixed = std::any_of(first.begin(), first.end(), [](const Conflict& c) { return c.fixed; });
  // A search would change nothing here: a fixed conflict already refuses the addresses, and
  // --allow-conflict lets conflicts with other devices through. Conflicts that are not fixed are
  // otherwise not printed yet, since the second pass finds them again and each should appear once.
  if (fixed || allowConflict) return refuse(first) ? static_cast<int>(kExitPlanError) : -1;
  // Closed when this function returns, so no search handle is open while the user types the
  // password; Command opens its own.
  Handle handle;
  if (handle.h && ADDPStartSyncSearchEx(handle.h, 1000, 3000) >= 0) {
    ADDPDeviceInfo chunk[64];
    for (int32_t n; (n = ADDPGetSearchResults(handle.h, chunk, 64)) > 0;)
      for (int32_t k = 0; k < n; ++k) found.emplace(FormatMac(chunk[k].macAddress), chunk[k]);
  }
  // The arguments are the same as in the first pass except for found, which now holds the devices
  // by MAC address. emplace keeps the first answer of a device that answered twice.
  return refuse(CheckSetNetwork(mac, addresses[0], addresses[1], addresses[2], found, host))
             ? static_cast<int>(kExitPlanError)
             : -1;
}

// Runs set-network, dhcp and reboot, which differ in their operands and in the one library call.
// Everything that can be checked without the password is checked before it is asked for.
int Command(const char* name, int argc, char** argv) {
  static const option kLong[] = {
      {"password-stdin", no_argument, nullptr, 'p'}, {"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  static const option kSetNetworkLong[] = {{"password-stdin", no_argument, nullptr, 'p'},
                                           {"allow-conflict", no_argument, nullptr, 'a'},
                                           {"help", no_argument, nullptr, 'h'},
                                           {nullptr, 0, nullptr, 0}};
  const std::string_view command = name;
  Options options;
  if (const int status =
          ParseOptions(name, argc, argv, ":h", command == "set-network" ? kSetNetworkLong : kLong, &options);
      status >= 0)
    return status;
  // Counts the MAC address too. With 1 the loop over the addresses below does not run.
  const size_t expected = command == "set-network" ? 4 : 1;
  if (options.operands.size() != expected)
    return Usage(command == "set-network" ? "set-network needs MAC IP MASK GATEWAY"
                                          : std::string(name) + " needs one MAC address",
                 name);
  const auto mac = DeviceMac(options.operands[0], name);
  if (!mac) return kExitUsage;
  uint32_t addresses[3] = {};
  for (size_t i = 1; i < expected; ++i) {
    const auto a = ParseIpv4(options.operands[i]);
    if (!a) return Usage("\"" + PlainText(options.operands[i]) + "\" is not a dotted IPv4 address", name);
    // Shifted by one because operand 0 is the MAC address: the IP address lands in addresses[0],
    // the mask in [1], the gateway in [2].
    addresses[i - 1] = *a;
  }
  if (command == "set-network") {
    if (const int status = CheckSetNetworkAddresses(*mac, addresses, options.allowConflict); status >= 0) return status;
  }

  // Lives to the end of the function, so its destructor wipes the text also when the handle cannot
  // be opened.
  Password password;
  if (!ReadPassword(options.passwordStdin, &password)) return kExitLocalError;
  Handle handle;
  if (!handle.h) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  int32_t rc;
  if (command == "set-network")
    rc = ADDPSetNetwork(handle.h, &*mac, addresses[0], addresses[1], addresses[2], password.text);
  else if (command == "dhcp")
    rc = ADDPSetDHCP(handle.h, &*mac, 1, password.text);
  else
    rc = ADDPRebootDevice(handle.h, &*mac, password.text);
  // Wiped as soon as the call is over rather than at the end of the function, which still has
  // messages to build and print.
  addpsupport::SecureWipe(password.text, sizeof password.text);

  const std::string device = FormatMac(mac->bytes);
  // Read before the result is looked at, because each outcome but the timeout prints it.
  const std::string message = PlainText(LastErrorMessage(handle.h));
  if (rc == 0) {
    std::printf("%s: %s done%s%s\n", device.c_str(), name, message.empty() ? "" : ": ", message.c_str());
    return kExitOk;
  }
  // A positive result is the device's own refusal, so its result and error code are shown;
  // negative ones mean that no valid outcome came back.
  if (rc > 0) {
    std::fprintf(stderr, "addp: %s refused %s: result %d, error code %d: %s\n", device.c_str(), name, rc,
                 ADDPGetLastError(handle.h), message.c_str());
    return kExitRefused;
  }
  // The last error can report a timeout although rc has another value. The hint that the device
  // may have acted is given only for rc itself being -2.
  if (rc == -2 || ADDPGetLastError(handle.h) == -2) {
    std::fprintf(stderr, "addp: %s did not answer %s in time%s\n", device.c_str(), name,
                 rc == -2 ? " (it may have applied it all the same)" : "");
    return kExitTimeout;
  }
  std::fprintf(stderr, "addp: cannot send %s to %s: %s\n", name, device.c_str(), message.c_str());
  return kExitLocalError;
}

}  // namespace

int main(int argc, char** argv) {
  static const option kLong[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  // Options before the command: "+" stops at the first operand, the command.
  opterr = 0;
  // Handles just the options in front of the command. Without the "+", glibc's getopt_long would
  // go on past the command and take --json of "addp discover --json" for an unknown option of
  // addp.
  for (int c; (c = getopt_long(argc, argv, "+hV", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'h': std::printf("%s", kUsage); return kExitOk;
      case 'V':
        std::printf("addp (ADDP tools) %d.%d.%d\n", ADDP_VERSION_MAJOR, ADDP_VERSION_MINOR, ADDP_VERSION_PATCH);
        return kExitOk;
      default: return Usage(UnknownOption(argv[optind - 1]));
    }
  }
  // getopt_long leaves optind at the command, or at argc when there is none.
  if (optind >= argc) return Usage("no command given");
  const std::string_view command = argv[optind];
  const int rest = argc - optind;
  // The command's name takes the place of the program name, which getopt_long skips, so each
  // command parses its own options as if it were a program.
  char** restArgv = argv + optind;  // restArgv[0] is the command
  if (command == "help") {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  // Comes after the help, version and usage exits above, so those neither read the settings file
  // nor register the warning at exit.
  UseReceivePortSetting();
  if (command == "discover") return Discover(rest, restArgv);
  if (command == "watch") return RunWatch(rest, restArgv);
  if (command == "info") return Info(rest, restArgv);
  if (command == "interfaces") return Interfaces(rest, restArgv);
  if (command == "set-network" || command == "dhcp" || command == "reboot") return Command(restArgv[0], rest, restArgv);
  if (command == "apply") {
    ApplyEnvironment environment;
    // Gives apply the same order of password sources as the other commands. The Password here is
    // wiped when the lambda returns; the copy in buffer belongs to the caller.
    environment.readPassword = [](bool fromStdin, char* buffer, size_t size) {
      Password password;
      if (!ReadPassword(fromStdin, &password)) return false;
      // Copies the array up to its full size, which includes the ending NUL, so buffer needs room
      // for ADDP_MAX_PASSWORD + 2 bytes to receive all of it.
      std::memcpy(buffer, password.text, std::min(size, sizeof password.text));
      return true;
    };
    return RunApply(rest, restArgv, environment);
  }
  return Usage("unknown command \"" + PlainText(argv[optind]) + "\"");
}
