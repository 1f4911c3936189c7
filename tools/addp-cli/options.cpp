#include "options.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli_support.h"
#include "commands.h"

namespace addpcli {

namespace {

bool ParseMillis(const char* text, uint32_t* out) {
  const std::string_view s(text);
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v == 0) return false;
  *out = v;
  return true;
}

}  // namespace

int Usage(const std::string& message, const char* command) {
  std::fprintf(stderr, "addp: %s\nTry 'addp %s--help' for more information.\n", message.c_str(),
               command ? (std::string(command) + " ").c_str() : "");
  return kExitUsage;
}

std::string UnknownOption(const char* argument) {
  const std::string_view arg = argument;
  if (arg.substr(0, 2) == "--") return "unknown option or value " + PlainText(arg.substr(0, arg.find('=')));
  return std::string("unknown option -") + (std::isprint(optopt) ? static_cast<char>(optopt) : '?');
}

int ParseOptions(const char* command, int argc, char** argv, const char* shortOptions, const option* longOptions,
                 Options* out) {
  opterr = 0;
  optind = 0;  // start afresh (glibc and mingw-w64 both reset on 0)
  for (int c; (c = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h': std::printf("%s", FindCommand(command)->help); return kExitOk;
      case 'j': out->json = true; break;
      case 'c': out->csv = true; break;
      case 'p': out->passwordStdin = true; break;
      case 'a': out->allowConflict = true; break;
      case 't':
      case 'i':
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
      case ':': return Usage(std::string("option ") + PlainText(argv[optind - 1]) + " needs a value", command);
      default: return Usage(UnknownOption(argv[optind - 1]), command);
    }
  }
  for (int i = optind; i < argc; ++i) out->operands.push_back(argv[i]);
  return -1;
}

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

}  // namespace addpcli
