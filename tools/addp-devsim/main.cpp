// addp-devsim: plays ADDP devices on the network namespace it runs in, for
// demos and manual tests of the client programs. See README.md.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_file.h"
#include "devsim.h"
#include "netguard.h"
#include "devsim_wire.h"

namespace {

// The defaults and limits are typed into this text, so a change to one in the code has to be
// repeated here.
const char kUsage[] =
    "usage: addp-devsim [options]\n"
    "Answers ADDP discovery and commands as one or more devices, until\n"
    "interrupted. Runs only on an isolated network (a namespace with\n"
    "loopback and addp*/veth* interfaces) unless --any-network is given.\n"
    "\n"
    "devices (at least one source):\n"
    "  --devices FILE         devices from FILE (format: README.md)\n"
    "  --device KEYS          one device, key=value[,key=value...] with the\n"
    "                         keys of the device file (repeatable)\n"
    "  --generate N           N devices with every field filled\n"
    "  --password PW          password of devices that name none; default\n"
    "                         $ADDP_DEVSIM_PASSWORD, else the factory password\n"
    "behaviour of every device (overrides the files):\n"
    "  --reply-delay-ms N     wait N ms before every reply\n"
    "  --reboot-silence-ms N  stay silent N ms after a reboot (default 3000)\n"
    "  --duplicates N         send N extra copies of every reply\n"
    "  --malformed KIND       wrong-magic, wrong-operation, bad-field-length,\n"
    "                         truncated or no-mac-field\n"
    "  --no-reply             never answer\n"
    "network:\n"
    "  --port N               UDP port (default 2362)\n"
    "  --netns PATH           answer in the network namespace at PATH\n"
    "  --pace-bps N           pace replies to N bits/s of Ethernet line rate\n"
    "  --pace-gbit            the same as --pace-bps 1000000000\n"
    "  --any-network          run even on a network that is not isolated\n"
    "other:\n"
    "  --duration-ms N        stop after N ms\n"
    "  --verbose              print every request that arrives\n"
    "  --help                 this text\n";

// Accepts only a whole, unsigned decimal number: from_chars takes no spaces or sign, and the end
// check refuses trailing text such as "10ms". A number too large for 64 bits fails through ec.
// *out may already be overwritten when the result is false: with max 65535, "70000" stores 70000
// and then fails, so callers must use it only on success.
bool ParseCount(const char* text, uint64_t max, uint64_t* out) {
  const std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size() && *out <= max;
}

// The isolation check runs in the namespace the simulator will answer in.
bool NetworkIsolated(const std::string& netnsPath, std::string* why) {
  // Without a path the simulator answers in the namespace of this process, so the check can run on
  // the calling thread.
  if (netnsPath.empty()) return RequireIsolatedNetwork(why);
  bool isolated = false;
  // setns moves only the calling thread, so a short-lived helper enters the namespace and the main
  // thread stays where it was. The captured references stay valid because join comes before the
  // return.
  std::thread helper([&] {
    const int ns = open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open skips setns, which is why the descriptor is closed below only if it was
    // opened.
    if (ns < 0 || setns(ns, CLONE_NEWNET) < 0) {
      *why = "cannot enter " + netnsPath;
      if (ns >= 0) close(ns);
      return;
    }
    // The thread stays in the namespace it entered after the descriptor is closed, so the check
    // below still sees that network.
    close(ns);
    isolated = RequireIsolatedNetwork(why);
  });
  helper.join();
  return isolated;
}

// The simulator fills in the operation from the raw header even when the rest of the request does
// not parse, so a name here does not mean that the request was well formed.
const char* OperationName(uint16_t op) {
  switch (op) {
    case devsim::wire::kDiscovery: return "discovery";
    case devsim::wire::kSetNetwork: return "set-network";
    case devsim::wire::kReboot: return "reboot";
    case devsim::wire::kSetDhcp: return "dhcp";
    default: return "other";
  }
}

}  // namespace

// Exit status is 0 after --help or a normal stop, and 1 for bad arguments, a refused network or a
// failed start.
int main(int argc, char** argv) {
  using namespace devsim;
  SimulatorOptions options;
  std::vector<std::string> files, keyLists;
  uint64_t generate = 0, durationMs = 0, value = 0;
  std::string password;
  bool havePassword = false, anyNetwork = false, verbose = false;
  // Optionals keep "not given" apart from a given zero: --duplicates 0 must override a device file
  // that asks for copies, while leaving the option out must not touch the file's value.
  std::optional<std::chrono::milliseconds> replyDelay, rebootSilence;
  std::optional<int> duplicates;
  std::optional<Malformed> malformed;
  bool noReply = false;

  auto usageError = [](const std::string& message) {
    std::cerr << "addp-devsim: " << message << "\n(see addp-devsim --help)\n";
    return 1;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, so that the loop's own increment then steps past it. Returns null
    // when the option is the last argument.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--any-network") {
      anyNetwork = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--no-reply") {
      noReply = true;
    } else if (arg == "--pace-gbit") {
      options.paceBitsPerSecond = 1'000'000'000;
    } else if (!(v = next())) {
      // Evaluating this branch's condition consumes the next argument, so options that take no
      // value must be matched above it and those with a value below it.
      return usageError(arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg);
    } else if (arg == "--devices") {
      files.push_back(v);
    } else if (arg == "--device") {
      keyLists.push_back(v);
    } else if (arg == "--password") {
      password = v;
      havePassword = true;
    } else if (arg == "--netns") {
      options.netnsPath = v;
    } else if (arg == "--generate") {
      // The limit is 2^24, so the counter fits the 32-bit index that MakeFullDevice is given
      // later.
      if (!ParseCount(v, 1u << 24, &generate)) return usageError("--generate needs a count up to 16777216");
    } else if (arg == "--port") {
      // ParseCount has only an upper limit, so zero is refused separately; bind would take it as a
      // request for a port of the kernel's choice.
      if (!ParseCount(v, 65535, &value) || value == 0) return usageError("--port needs a port number");
      options.port = static_cast<uint16_t>(value);
    } else if (arg == "--pace-bps") {
      // Zero is accepted and means no pacing. --pace-gbit writes the same field, so the later of
      // the two options wins.
      if (!ParseCount(v, UINT64_MAX, &options.paceBitsPerSecond)) return usageError("--pace-bps needs a number");
    } else if (arg == "--duration-ms") {
      // Zero is accepted and means no time limit, the same as leaving the option out.
      if (!ParseCount(v, UINT32_MAX, &durationMs)) return usageError("--duration-ms needs a number");
    } else if (arg == "--reply-delay-ms") {
      if (!ParseCount(v, 3'600'000, &value)) return usageError("--reply-delay-ms needs a number");
      replyDelay = std::chrono::milliseconds(value);
    } else if (arg == "--reboot-silence-ms") {
      if (!ParseCount(v, 3'600'000, &value)) return usageError("--reboot-silence-ms needs a number");
      rebootSilence = std::chrono::milliseconds(value);
    } else if (arg == "--duplicates") {
      if (!ParseCount(v, 100, &value)) return usageError("--duplicates needs a number up to 100");
      duplicates = static_cast<int>(value);
    } else if (arg == "--malformed") {
      // The kind is parsed by the code that handles settings by name, using a throwaway device, so
      // there is no second list of kinds to keep in step.
      DeviceConfig probe;
      std::string why;
      if (!ApplySetting(probe, "malformed", v, &why)) return usageError(why);
      malformed = probe.malformed;
    } else {
      return usageError("unknown option " + arg);
    }
  }

  // This must come before the devices are read, because the password is handed to the parsers as
  // the default. A flag is tested rather than the text, so that an empty --password still takes
  // precedence over the environment.
  if (!havePassword) {
    const char* env = std::getenv("ADDP_DEVSIM_PASSWORD");
    password = env ? env : kFactoryPassword;
  }

  // The order of the sources matters: AddDevice replaces a device that has the same MAC, so
  // --device wins over the files, and generated devices win over both.
  std::vector<DeviceConfig> devices;
  for (const auto& path : files) {
    std::ifstream in(path);
    if (!in) return usageError("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<DeviceConfig> read;
    std::string why;
    if (!ParseDeviceFile(text.str(), password, &read, &why)) return usageError(path + ": " + why);
    devices.insert(devices.end(), read.begin(), read.end());
  }
  for (const auto& keys : keyLists) {
    DeviceConfig d;
    std::string why;
    if (!ParseDeviceKeys(keys, password, &d, &why)) return usageError("--device: " + why);
    devices.push_back(std::move(d));
  }
  for (uint64_t i = 0; i < generate; ++i) devices.push_back(MakeFullDevice(static_cast<uint32_t>(i), password));
  if (devices.empty()) return usageError("no devices: give --devices, --device or --generate");
  // Applied after all sources are collected, so the command line wins over the files. --no-reply
  // can only silence devices; without it each keeps its own setting.
  for (auto& d : devices) {
    if (replyDelay) d.replyDelay = *replyDelay;
    if (rebootSilence) d.rebootSilence = *rebootSilence;
    if (duplicates) d.duplicateReplies = *duplicates;
    if (malformed) d.malformed = *malformed;
    if (noReply) d.noReply = true;
  }

  std::string why;
  // Comes before the simulator opens its socket, and checks the same path that Start will use.
  if (!anyNetwork && !NetworkIsolated(options.netnsPath, &why)) {
    std::cerr << "addp-devsim: refusing to run on a network that is not isolated: " << why
              << "\nRun it inside a network namespace (scripts/netns-run), or give --any-network.\n";
    return 1;
  }

  if (verbose) {
    // Runs on the simulator thread before the request is answered, so slow work here delays
    // replies. It must be set before the options are passed to the Simulator below.
    options.onRequest = [](const ReceivedRequest& r) {
      // The datagram may carry a password: only its kind and target are shown.
      std::fprintf(stderr, "%s from %s:%u on %s for %s (%zu bytes)\n", OperationName(r.operation),
                   wire::FormatIpv4(r.sourceAddress).c_str(), r.sourcePort, wire::FormatIpv4(r.localAddress).c_str(),
                   wire::FormatMac(r.target).c_str(), r.datagram.size());
    };
  }

  // SIGINT and SIGTERM end the run; they are taken with sigtimedwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Must come before Start: the simulator thread inherits this mask. With a thread left unblocked,
  // a signal could end the process by its default action instead of waiting to be taken below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Simulator simulator(options);
  // Added before Start, so that the first request already finds every device.
  for (const auto& d : devices) simulator.AddDevice(d);
  if (!simulator.Start(&why)) {
    std::cerr << "addp-devsim: cannot start: " << why << "\n";
    return 1;
  }
  std::fprintf(stderr, "addp-devsim: %zu device(s) listening on port %u%s\n", simulator.DeviceCount(), options.port,
               options.paceBitsPerSecond ? " (paced)" : "");

  if (durationMs) {
    // Splits the time so that the nanoseconds stay below one second: 1500 ms gives 1 s and
    // 500000000 ns.
    timespec limit{static_cast<time_t>(durationMs / 1000), static_cast<long>(durationMs % 1000) * 1'000'000};
    while (sigtimedwait(&stopSignals, nullptr, &limit) < 0 && errno == EINTR) {
    }
  } else {
    int signal = 0;
    sigwait(&stopSignals, &signal);
  }
  // Stop joins the simulator thread, so the count printed next is final.
  simulator.Stop();
  std::fprintf(stderr, "addp-devsim: %llu replies sent\n", static_cast<unsigned long long>(simulator.RepliesSent()));
  return 0;
}
