// addp: find OKU device servers and send them ADDP commands from a shell.
#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addp.h"
#include "cli_support.h"

using namespace addpcli;

namespace {

const char kUsage[] =
    "usage: addp discover [--json] [--timeout-ms N] [--idle-ms N]\n"
    "       addp info MAC [--json]\n"
    "       addp set-network MAC IP MASK GATEWAY\n"
    "       addp dhcp MAC\n"
    "       addp reboot MAC\n"
    "       addp --help\n"
    "\n"
    "discover   searches every local IPv4 network and lists the devices that\n"
    "           answer; it ends N ms after it started (default 5000) or once\n"
    "           no answer came for the idle time (default 1000 ms)\n"
    "info       shows everything one device reports about itself\n"
    "set-network gives a device a fixed address, mask and gateway (DHCP off)\n"
    "dhcp       switches a device's DHCP client on\n"
    "reboot     reboots a device\n"
    "--help     shows this text\n"
    "\n"
    "MAC is written 02:4F:4B:01:02:03. Commands ask for the device's root\n"
    "password when standard input is a terminal, else read ADDP_PASSWORD; an\n"
    "empty answer or no password means the devices' default password: the\n"
    "value of ADDP_DEFAULT_PASSWORD, else text 10033 of the finder's\n"
    "strings.rc (share/scoutra/strings.rc). No password is built into this\n"
    "program. The password is never taken from the command line.\n"
    "\n"
    "exit status: 0 done, 1 usage or local error, 2 the device refused\n"
    "(its code and text are printed), 3 no answer in time\n";

int Usage(const char* message) {
  std::fprintf(stderr, "addp: %s\n%s", message, kUsage);
  return kExitLocalError;
}

// Wipes memory that held a password, in a way the compiler cannot drop.
void Wipe(void* data, size_t size) {
#if defined(_WIN32)
  SecureZeroMemory(data, size);
#else
  explicit_bzero(data, size);
#endif
}

// A password buffer that is wiped when it goes away.
struct Password {
  char text[ADDP_MAX_PASSWORD + 2] = {};
  ~Password() { Wipe(text, sizeof text); }
};

std::string ExecutableDirectory() {
  char path[4096];
#if defined(_WIN32)
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return {};
  std::string p(path, n);
  const auto slash = p.find_last_of("\\/");
#else
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  std::string p(path);
  const auto slash = p.rfind('/');
#endif
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

DefaultPassword DefaultDevicePassword() {
  std::vector<std::string> paths;
  const std::string dir = ExecutableDirectory();
  if (!dir.empty()) paths.push_back(dir + "/../share/scoutra/strings.rc");
#if defined(_WIN32)
  // Installed on Windows, the string table lies beside the program.
  if (!dir.empty()) paths.push_back(dir + "\\strings.rc");
#endif
#ifdef ADDP_SOURCE_STRINGS_RC
  paths.push_back(ADDP_SOURCE_STRINGS_RC);
#endif
  return ResolveDefaultPassword(std::getenv("ADDP_DEFAULT_PASSWORD"), paths.data(), paths.size());
}

#if defined(_WIN32)
bool StdinIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
bool ReadStdinByte(char* c) { return _read(0, c, 1) == 1; }
// Switches the console's echo off while a password is typed.
class EchoOff {
 public:
  EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)), saved_(0) {
    have_ = GetConsoleMode(input_, &saved_) != 0 && SetConsoleMode(input_, saved_ & ~ENABLE_ECHO_INPUT) != 0;
  }
  ~EchoOff() { Restore(); }
  void Restore() const {
    if (have_) {
      SetConsoleMode(input_, saved_);
      have_ = false;
      std::fprintf(stderr, "\n");
    }
  }

 private:
  HANDLE input_;
  DWORD saved_;
  mutable bool have_ = false;
};
#else
bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool ReadStdinByte(char* c) { return read(STDIN_FILENO, c, 1) == 1; }
// Switches the terminal's echo off (the newline still shows) while a
// password is typed.
class EchoOff {
 public:
  EchoOff() {
    have_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (have_) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      quiet.c_lflag |= ECHONL;
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
  }
  ~EchoOff() { Restore(); }
  void Restore() const {
    if (have_) {
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
      have_ = false;
    }
  }

 private:
  termios saved_{};
  mutable bool have_ = false;
};
#endif

// Fills password from ADDP_PASSWORD, a prompt on a terminal, or the
// default. False (with a message) when it is too long.
bool ReadPassword(Password* password) {
  std::string_view chosen;
  DefaultPassword fallback;
  const char* env = std::getenv("ADDP_PASSWORD");
  if (env) {
    chosen = env;
  } else if (StdinIsTerminal()) {
    std::fprintf(stderr, "Password for root (empty for the default): ");
    std::fflush(stderr);
    const EchoOff quiet;
    size_t n = 0;
    bool tooLong = false;
    char c;
    while (ReadStdinByte(&c) && c != '\n') {
      if (n < sizeof password->text - 1) password->text[n++] = c;
      else tooLong = true;
    }
    c = 0;
    quiet.Restore();
    if (n > 0 && password->text[n - 1] == '\r') password->text[--n] = '\0';
    if (tooLong || n > ADDP_MAX_PASSWORD) {
      std::fprintf(stderr, "addp: the password is longer than %d bytes\n", ADDP_MAX_PASSWORD);
      return false;
    }
    if (n > 0) return true;
  }
  if (chosen.empty()) {
    fallback = DefaultDevicePassword();
    if (fallback.source.empty()) {
      std::fprintf(stderr,
                   "addp: no password given and no default password configured: set ADDP_PASSWORD,\n"
                   "      or ADDP_DEFAULT_PASSWORD, or install Scoutra's string table (share/scoutra/strings.rc)\n");
      return false;
    }
    chosen = fallback.value;
  }
  if (chosen.size() > ADDP_MAX_PASSWORD) {
    std::fprintf(stderr, "addp: the password is longer than %d bytes\n", ADDP_MAX_PASSWORD);
    return false;
  }
  std::memcpy(password->text, chosen.data(), chosen.size());
  password->text[chosen.size()] = '\0';
  if (!fallback.value.empty()) Wipe(fallback.value.data(), fallback.value.size());
  return true;
}

bool ParseMillis(const char* text, uint32_t* out) {
  const std::string_view s(text);
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v == 0) return false;
  *out = v;
  return true;
}

std::optional<MacAddress> DeviceMac(const char* text) {
  auto mac = ParseMac(text);
  if (!mac) {
    std::fprintf(stderr, "addp: \"%s\" is not a MAC address like 02:4F:4B:01:02:03\n", PlainText(text).c_str());
    return std::nullopt;
  }
  static const uint8_t kAll[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (std::memcmp(mac->bytes, kAll, 6) == 0) {
    std::fprintf(stderr, "addp: FF:FF:FF:FF:FF:FF stands for every device; name one device\n");
    return std::nullopt;
  }
  return mac;
}

// An open library handle, closed on every path.
struct Handle {
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ~Handle() {
    if (h) ADDPClose(h);
  }
};

std::string LastErrorMessage(ADDPHandle h) {
  char message[256] = {};
  ADDPGetLastErrorMessage(h, message, sizeof message);
  return message;
}

void PrintJsonDevice(const ADDPDeviceInfo& d, const char* indent) {
  const uint32_t f = d.presentFields;
  auto ip = [&](uint32_t bit, uint32_t value) {
    return (f & bit) ? JsonString(FormatIpv4(value)) : std::string("null");
  };
  auto text = [&](uint32_t bit, const char* value) {
    return (f & bit) ? JsonString(std::string_view(value, strnlen(value, 256))) : std::string("null");
  };
  auto number = [&](uint32_t bit, unsigned value) { return (f & bit) ? std::to_string(value) : std::string("null"); };
  std::printf("%s{\"mac\": %s, \"interfaceAddress\": %s, \"ipAddress\": %s, \"subnetMask\": %s, "
              "\"gatewayAddress\": %s, \"dnsAddress\": %s, \"dhcpEnabled\": %s, \"hostName\": %s, "
              "\"domain\": %s, \"productName\": %s, \"firmwareRevision\": %s, \"hardwareType\": %s, "
              "\"hardwareRevision\": %s, \"portCount\": %s, \"radaZaduPort\": %s, \"advisory\": %s}",
              indent, (f & ADDP_FIELD_MAC) ? JsonString(FormatMac(d.macAddress)).c_str() : "null",
              JsonString(FormatIpv4(d.interfaceAddress)).c_str(), ip(ADDP_FIELD_IP, d.ipAddress).c_str(),
              ip(ADDP_FIELD_MASK, d.subnetMask).c_str(), ip(ADDP_FIELD_GATEWAY, d.gatewayAddress).c_str(),
              ip(ADDP_FIELD_DNS, d.dnsAddress).c_str(),
              (f & ADDP_FIELD_DHCP) ? (d.dhcpEnabled == 1 ? "true" : "false") : "null",
              text(ADDP_FIELD_HOST_NAME, d.hostName).c_str(), text(ADDP_FIELD_DOMAIN, d.domain).c_str(),
              text(ADDP_FIELD_PRODUCT_NAME, d.productName).c_str(),
              text(ADDP_FIELD_FW_REVISION, d.firmwareRevision).c_str(),
              number(ADDP_FIELD_HW_TYPE, d.hardwareType).c_str(),
              number(ADDP_FIELD_HW_REVISION, d.hardwareRevision).c_str(),
              number(ADDP_FIELD_PORT_COUNT, d.portCount).c_str(),
              number(ADDP_FIELD_RADAZADU_PORT, d.radaZaduPort).c_str(),
              number(ADDP_FIELD_ADVISORY, d.advisory).c_str());
}

std::string Text(const char* value) { return PlainText(std::string_view(value, strnlen(value, 256))); }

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

int Discover(int argc, char** argv) {
  bool json = false;
  uint32_t totalMs = 5000, idleMs = 1000;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--timeout-ms" || arg == "--idle-ms") {
      if (i + 1 >= argc || !ParseMillis(argv[i + 1], arg == "--idle-ms" ? &idleMs : &totalMs))
        return Usage("--timeout-ms and --idle-ms need a number of milliseconds above 0");
      ++i;
    } else {
      return Usage("discover takes --json, --timeout-ms N and --idle-ms N");
    }
  }
  Handle handle;
  if (!handle.h) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  const int32_t found = ADDPStartSyncSearchEx(handle.h, std::min(idleMs, totalMs), totalMs);
  if (found < 0) {
    std::fprintf(stderr, "addp: the search failed: %s\n", PlainText(LastErrorMessage(handle.h)).c_str());
    return kExitLocalError;
  }
  std::vector<ADDPDeviceInfo> devices;
  ADDPDeviceInfo chunk[64];
  for (int32_t n; (n = ADDPGetSearchResults(handle.h, chunk, 64)) > 0;) devices.insert(devices.end(), chunk, chunk + n);

  if (json) {
    std::printf("[");
    for (size_t i = 0; i < devices.size(); ++i) {
      std::printf(i ? ",\n" : "\n");
      PrintJsonDevice(devices[i], "  ");
    }
    std::printf(devices.empty() ? "]\n" : "\n]\n");
  } else if (!devices.empty()) {
    std::printf("%-17s  %-15s  %-15s  %-24s  %s\n", "MAC address", "IP address", "Interface", "Host name", "Product");
    for (const auto& d : devices) {
      const uint32_t f = d.presentFields;
      std::printf("%-17s  %-15s  %-15s  %-24s  %s\n", FormatMac(d.macAddress).c_str(),
                  (f & ADDP_FIELD_IP) ? FormatIpv4(d.ipAddress).c_str() : "N/A",
                  FormatIpv4(d.interfaceAddress).c_str(), (f & ADDP_FIELD_HOST_NAME) ? Text(d.hostName).c_str() : "",
                  (f & ADDP_FIELD_PRODUCT_NAME) ? Text(d.productName).c_str() : "");
    }
  }
  if (devices.empty()) {
    std::fprintf(stderr, "addp: no device answered within %u ms\n", totalMs);
    return kExitTimeout;
  }
  return kExitOk;
}

int Info(int argc, char** argv) {
  bool json = false;
  const char* macText = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--json") json = true;
    else if (!macText) macText = argv[i];
    else return Usage("info takes one MAC address and --json");
  }
  if (!macText) return Usage("info needs a MAC address");
  const auto mac = DeviceMac(macText);
  if (!mac) return kExitLocalError;
  Handle handle;
  if (!handle.h) {
    std::fprintf(stderr, "addp: cannot open an ADDP handle\n");
    return kExitLocalError;
  }
  ADDPDeviceInfo info{};
  const int32_t rc = ADDPGetDeviceInfo(handle.h, &*mac, &info);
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

int Command(const char* name, int argc, char** argv) {
  const std::string_view command = name;
  const int expected = command == "set-network" ? 4 : 1;
  if (argc != expected) return Usage(command == "set-network" ? "set-network needs MAC IP MASK GATEWAY" : "the command needs one MAC address");
  const auto mac = DeviceMac(argv[0]);
  if (!mac) return kExitLocalError;
  uint32_t addresses[3] = {};
  for (int i = 1; i < expected; ++i) {
    const auto a = ParseIpv4(argv[i]);
    if (!a) {
      std::fprintf(stderr, "addp: \"%s\" is not a dotted IPv4 address\n", PlainText(argv[i]).c_str());
      return kExitLocalError;
    }
    addresses[i - 1] = *a;
  }

  Password password;
  if (!ReadPassword(&password)) return kExitLocalError;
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
  Wipe(password.text, sizeof password.text);

  const std::string device = FormatMac(mac->bytes);
  const std::string message = PlainText(LastErrorMessage(handle.h));
  if (rc == 0) {
    std::printf("%s: %s done%s%s\n", device.c_str(), name, message.empty() ? "" : ": ", message.c_str());
    return kExitOk;
  }
  if (rc > 0) {
    std::fprintf(stderr, "addp: %s refused %s: result %d, error code %d: %s\n", device.c_str(), name, rc,
                 ADDPGetLastError(handle.h), message.c_str());
    return kExitRefused;
  }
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
  if (argc < 2) return Usage("no command given");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  if (command == "discover") return Discover(argc - 2, argv + 2);
  if (command == "info") return Info(argc - 2, argv + 2);
  if (command == "set-network" || command == "dhcp" || command == "reboot") return Command(argv[1], argc - 2, argv + 2);
  return Usage("unknown command");
}
