// interface_report.cpp - the host's interfaces as the addp client shows them.
#if defined(_WIN32)
#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif

#include "interface_report.h"

#include <cstdio>

#include "cli_support.h"
#include "wide_text.h"

namespace addpcli {

using addp::platform::InterfaceEntry;
using addp::platform::InterfaceUse;

namespace {

// "-" stands for an entry without an IPv4 address. The prefix is left out when hosts does not hold
// the address or PrefixLength gives a negative value for its netmask.
std::string AddressOf(const InterfaceEntry& e, const HostAddresses& hosts) {
  if (e.address == 0) return "-";
  const HostAddress* h = FindHostAddress(hosts, e.address);
  const int prefix = h ? PrefixLength(h->netmask) : -1;
  return FormatIpv4(e.address) + (prefix >= 0 ? "/" + std::to_string(prefix) : std::string());
}

// "eth0 192.168.1.10" (or just the name without an address).
std::string NameAndAddress(const InterfaceEntry& e) {
  std::string text = PlainText(e.name);
  if (e.address != 0) text += " " + FormatIpv4(e.address);
  return text;
}

}  // namespace

// Returns string literals, so the caller may keep the pointer and has nothing to free. The switch
// has no default, which lets a compiler warn when a new InterfaceUse has no text here.
const char* SkipReason(InterfaceUse use) {
  switch (use) {
    case InterfaceUse::kSearched: return "";
    case InterfaceUse::kDown: return "down";
    case InterfaceUse::kLoopback: return "loopback";
    case InterfaceUse::kNoIpv4: return "no IPv4 address";
    case InterfaceUse::kNoMulticast: return "not multicast-capable";
    case InterfaceUse::kNotUsable: return "address not yet usable";
  }
  return "";
}

// The widths in the heading and row formats must stay equal, or the columns no longer line up.
// They pad short texts but do not cut long ones.
std::string InterfaceTable(const InterfaceList& entries, const HostAddresses& hosts) {
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-20s  %-18s  %s\n", "Interface", "Address", "Searched");
  out += line;
  for (const InterfaceEntry& e : entries) {
    std::string searched;
    if (e.use == InterfaceUse::kSearched)
      searched = e.loopback ? "yes (loopback: no other interface is searched)" : "yes";
    else
      searched = std::string("no: ") + SkipReason(e.use);
    // The temporary strings behind the c_str() pointers live until the snprintf call has ended.
    std::snprintf(line, sizeof line, "%-20s  %-18s  %s\n", PlainText(e.name).c_str(), AddressOf(e, hosts).c_str(),
                  searched.c_str());
    out += line;
  }
  return out;
}

// Unlike the table, this gives the name unaltered by PlainText and writes null for what is not
// known: address, netmask, prefix length, and the reason of a searched interface.
std::string InterfaceJson(const InterfaceList& entries, const HostAddresses& hosts) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const InterfaceEntry& e = entries[i];
    const bool searched = e.use == InterfaceUse::kSearched;
    // An address of 0 means there is none, so it is not looked up; h then stays null, and so do
    // the netmask and the prefix.
    const HostAddress* h = e.address != 0 ? FindHostAddress(hosts, e.address) : nullptr;
    const int prefix = h ? PrefixLength(h->netmask) : -1;
    out += i ? ",\n  " : "\n  ";
    out += "{\"name\": " + JsonString(e.name) +
           ", \"address\": " + (e.address != 0 ? JsonString(FormatIpv4(e.address)) : std::string("null")) +
           ", \"netmask\": " + (h ? JsonString(FormatIpv4(h->netmask)) : std::string("null")) +
           ", \"prefixLength\": " + (prefix >= 0 ? std::to_string(prefix) : std::string("null")) +
           ", \"loopback\": " + (e.loopback ? "true" : "false") + ", \"searched\": " + (searched ? "true" : "false") +
           ", \"reason\": " + (searched ? std::string("null") : JsonString(SkipReason(e.use))) + "}";
  }
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

// Builds the commands from its arguments alone, without looking at the system;
// ThisSystemsFirewallFix finds out the arguments. With both firewalld and ufw present, firewalld's
// command comes first, then ufw's, then the nftables one.
FirewallFix FirewallFixFor(bool haveFirewalld, bool haveUfw, bool windows, const std::string& program,
                           addpsettings::PortRange ports) {
  FirewallFix fix;
  const std::string first = std::to_string(ports.first), last = std::to_string(ports.last);
  if (windows) {
    // program is quoted because a Windows path may hold spaces. The netsh rule is the sole command
    // on Windows, so the function returns before the Linux ones.
    fix.commands.push_back(
        "netsh advfirewall firewall add rule name=\"ADDP Tools addp.exe\" dir=in action=allow "
        "program=\"" +
        program + "\" protocol=UDP remoteport=2362 localport=" + first + "-" + last + " profile=any");
    return fix;
  }
  // The shipped service names the default ports; other ports need a rule
  // of their own.
  if (haveFirewalld && ports.first == addpsettings::kDefaultReceivePorts.first &&
      ports.last == addpsettings::kDefaultReceivePorts.last)
    fix.commands.push_back("firewall-cmd --add-service=addp   (and with --permanent to keep it)");
  else if (haveFirewalld)
    fix.commands.push_back("firewall-cmd --add-rich-rule='rule family=\"ipv4\" port port=\"" + first + "-" + last +
                           "\" protocol=\"udp\" accept'   (and with --permanent to keep it)");
  // ufw writes a port range with a colon where nft and firewalld use a hyphen: ports 4000 to 4009
  // become 4000:4009 here and 4000-4009 there.
  if (haveUfw)
    fix.commands.push_back("ufw allow proto udp from 0.0.0.0/0 port 2362 to 0.0.0.0/0 port " + first + ":" + last);
  // Added whether or not a front end was found, so the Linux list is never empty and
  // NoAnswerDiagnosis always has a command to show there.
  fix.commands.push_back("nft insert rule inet filter input meta nfproto ipv4 udp sport 2362 udp dport " + first + "-" +
                         last + " accept   (a plain nftables ruleset)");
  return fix;
}

FirewallFix WithheldForUnprotectedCopy(const std::string& program) {
  FirewallFix fix;
  // NoAnswerDiagnosis puts the first line at the end of a sentence already begun and the others on
  // lines of their own, hence the small first letter and the short lines.
  fix.withheld = {
      "no rule is suggested for " + program + ":",
      "not only administrators may change it or its folder, and a rule lets",
      "datagrams from the network reach whatever program has that name. Install",
      "the ADDP tools with their setup program (which makes the rules), or copy",
      "them below Program Files as an administrator, and run addp from there",
  };
  return fix;
}

#if defined(_WIN32)
namespace {

// Whether only SYSTEM, Administrators and TrustedInstaller may change the
// file or folder path: one of them owns it, and its access list lets
// no one else write, delete or change its permissions.
bool OnlyAdministratorsMayChange(const std::wstring& path) {
  // owner and dacl will point into the block that sd receives; they are not freed by themselves
  // and must not be used after sd is.
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  PSID installer = nullptr;
  wchar_t installerSid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  // When the conversion fails, installer stays null and the comparison below leaves that account
  // out, which makes the answer stricter.
  ConvertStringSidToSidW(installerSid, &installer);
  // Copies the pointer installer when the lambda is made, so it has to come after the conversion.
  const auto trusted = [installer](PSID sid) {
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           (installer != nullptr && EqualSid(sid, installer));
  };
  // The owner counts because Windows lets an object's owner change its access list whatever the
  // list says. A null dacl means full access for everyone, not for no one.
  bool protectedPath = owner != nullptr && trusted(owner) && dacl != nullptr;
  // Writing, appending, adding files or folders, extended attributes,
  // attributes, deleting (children), the access list, the owner.
  const DWORD change = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES |
                       DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  for (DWORD i = 0; protectedPath && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) {
      // An entry that cannot be read counts against the path.
      protectedPath = false;
      break;
    }
    // An inherit-only entry applies to the children of a folder, not to the folder itself.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    // SidStart is the first part of a SID stored inside the entry, so its address serves as the
    // PSID. One changing right for any other account is enough to end the loop with false.
    if ((ace->Mask & change) != 0 && !trusted(reinterpret_cast<PSID>(&ace->SidStart))) protectedPath = false;
  }
  if (installer != nullptr) LocalFree(installer);
  LocalFree(sd);
  return protectedPath;
}

}  // namespace
#endif

FirewallFix ThisSystemsFirewallFix(addpsettings::PortRange ports) {
#if defined(_WIN32)
  wchar_t path[MAX_PATH] = {};
  std::string program = "addp.exe";
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  bool protectedCopy = false;
  // GetModuleFileNameW returns 0 on failure and the buffer's size when the path was cut. Neither
  // gives a usable path, so protectedCopy stays false and the rule is withheld.
  if (n > 0 && n < MAX_PATH) {
    // An empty conversion keeps the plain "addp.exe", so the message still has a name to show.
    if (std::string utf8 = addpsupport::Utf8Text(std::wstring_view(path, n)); !utf8.empty()) program = std::move(utf8);
    std::wstring file(path, n);
    const size_t slash = file.find_last_of(L'\\');
    // The folder is checked as well as the file, because someone who may change the folder can
    // replace a file they may not write.
    protectedCopy = slash != std::wstring::npos && OnlyAdministratorsMayChange(file) &&
                    OnlyAdministratorsMayChange(file.substr(0, slash));
  }
  if (!protectedCopy) return WithheldForUnprotectedCopy(program);
  return FirewallFixFor(false, false, true, program, ports);
#else
  // Looks at two fixed places for each tool rather than along PATH, since the sbin folders are
  // often missing from an ordinary user's PATH.
  const auto installed = [](const char* a, const char* b) { return access(a, X_OK) == 0 || access(b, X_OK) == 0; };
  return FirewallFixFor(installed("/usr/bin/firewall-cmd", "/usr/sbin/firewall-cmd"),
                        installed("/usr/sbin/ufw", "/usr/bin/ufw"), false, "", ports);
#endif
}

// Only builds the text; the caller reads the interface table and finds the fix. Each line carries
// the "addp: " prefix.
std::string NoAnswerDiagnosis(const InterfaceList& entries, bool tableRead, const FirewallFix& fix) {
  std::string searched, skipped;
  for (const InterfaceEntry& e : entries) {
    if (e.use == InterfaceUse::kSearched) {
      searched += (searched.empty() ? "" : ", ") + NameAndAddress(e);
    } else {
      skipped += (skipped.empty() ? "" : ", ") + NameAndAddress(e) + " (" + SkipReason(e.use) + ")";
    }
  }
  std::string out;
  // With an unread table the entries say nothing, so the text must not claim "no interface", which
  // means that the table was read and nothing in it was usable.
  if (!tableRead)
    out += "addp: the interface table cannot be read: nothing was searched\n";
  else
    out += "addp: searched: " + (searched.empty() ? std::string("no interface") : searched) + "\n";
  if (!skipped.empty()) out += "addp: not searched: " + skipped + "\n";
  out +=
      "addp: the two common causes:\n"
      "addp: 1. this host's firewall drops the devices' answers (unicast UDP from\n";
  // No commands means the fix was withheld: its first line completes the sentence, and the rest
  // follow below. Otherwise the sentence leads to the commands.
  if (fix.commands.empty()) {
    out += "addp:    port 2362 to the receive ports); " +
           (fix.withheld.empty() ? std::string() : fix.withheld.front()) + "\n";
    for (size_t i = 1; i < fix.withheld.size(); ++i) out += "addp:    " + fix.withheld[i] + "\n";
  } else {
    out += "addp:    port 2362 to the receive ports); an administrator lets them in with:\n";
  }
  for (const std::string& command : fix.commands) out += "addp:      " + command + "\n";
  out +=
      "addp: 2. the network does not carry multicast to the devices (a switch with\n"
      "addp:    IGMP snooping and no querier, a Wi-Fi or VPN link): connect to the\n"
      "addp:    devices' switch directly, or turn on the switch's IGMP querier\n"
#if defined(_WIN32)
      "addp: see README.txt, \"No devices found?\"\n";
#else
      "addp: see 'man addp', NO DEVICES FOUND\n";
#endif
  return out;
}

}  // namespace addpcli
