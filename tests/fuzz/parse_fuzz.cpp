// parse_fuzz: feeds arbitrary datagrams to the reply parser, and through a
// socket to the search's reader and result queue.
//
// The first input byte picks the expected operation and the magic, the rest
// is the datagram. Beyond the sanitizers' checks, every accepted answer must
// keep the record's invariants: fixed header values, NUL-terminated texts,
// extension lengths within their arrays, bits only for fields that exist.
//
// The receive path: the datagram is also sent, 1 to 8 times (bits 4 to 6 of
// the first byte), over loopback to a socket that the search's reader
// drains into a handle's queue (capped at 4 records; bit 3 makes it a
// synchronous search's queue, which holds each device once). What comes out
// of the queue must be, byte for byte, what the parser makes of the
// datagram, and no more records than the datagrams sent, the cap and the
// search's kind allow. The receive path runs only inside an isolated
// network namespace (scripts/netns-run); elsewhere the parser alone is
// fuzzed.
//
// Seeds: when the corpus directory given on the command line is empty, the
// target writes a few well-formed replies into it first.
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "context.h"
#include "netguard.h"
#include "wire.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "parse_fuzz: broken invariant: %s\n", what);
    std::abort();
  }
}

bool Terminated(const char (&text)[256]) { return std::memchr(text, '\0', sizeof text) != nullptr; }

constexpr uint8_t High(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
constexpr uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v); }

// A seed's bytes: the selector byte, then the header (magic, operation,
// payload length), then the fields.
class Seed {
 public:
  explicit Seed(uint8_t selector, uint16_t operation)
      : bytes_{selector, 0x44, 0x41, 0x5A, 0x4F, High(operation), Low(operation), 0, 0} {}
  Seed& Field(uint8_t type, std::vector<uint8_t> value) {
    bytes_.push_back(type);
    bytes_.push_back(static_cast<uint8_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
  }
  Seed& Text(uint8_t type, const std::string& t) { return Field(type, {t.begin(), t.end()}); }
  std::vector<uint8_t> Build() {
    const size_t n = bytes_.size() - 9;
    bytes_[7] = static_cast<uint8_t>(n >> 8);
    bytes_[8] = static_cast<uint8_t>(n);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<std::vector<uint8_t>> Seeds() {
  const std::vector<uint8_t> mac = {0x02, 0x4F, 0x4B, 0x01, 0x02, 0x03};
  return {
      Seed(0, 2).Build(),
      Seed(0, 2).Field(1, mac).Field(6, {9}).Build(),
      Seed(0, 2)
          .Field(1, mac)
          .Field(2, {10, 0, 0, 5})
          .Field(3, {255, 0, 0, 0})
          .Text(4, "host")
          .Text(5, "domain")
          .Field(7, {1})
          .Text(8, "fw")
          .Field(11, {10, 0, 0, 1})
          .Field(12, {0, 1})
          .Text(13, "Dazo One SP")
          .Field(14, {0, 0, 3, 3})
          .Field(15, {10, 0, 0, 2})
          .Field(16, {1})
          .Field(224, std::vector<uint8_t>(40, 0xAA))
          .Field(225, {1, 2})
          .Field(227, {3})
          .Field(228, {4, 5})
          .Field(229, std::vector<uint8_t>(20, 0xBB))
          .Field(230, {6, 7})
          .Build(),
      Seed(2, 6).Field(1, mac).Field(10, {1}).Field(17, {5}).Text(9, "refused").Build(),
  };
}

// Writes the seeds into the first corpus directory on the command line when
// it is empty.
void WriteSeeds(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    struct stat st;
    if (stat(argv[i], &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    DIR* dir = opendir(argv[i]);
    if (dir == nullptr) return;
    bool empty = true;
    while (const dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    }
    closedir(dir);
    if (!empty) return;
    int n = 0;
    for (const auto& seed : Seeds()) {
      const std::string path = std::string(argv[i]) + "/seed-" + std::to_string(n++);
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
      }
    }
    return;
  }
}

// A socket pair on loopback and a handle per magic, made once.
struct ReceivePath {
  int sender = -1;
  int receiver = -1;
  sockaddr_in to{};
  ADDPHandle handles[2] = {};  // "DAZO", and the other magic
  addp::SearchReader reader;
};
ReceivePath* g_path = nullptr;

int Bound() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void OpenReceivePath() {
  std::string why;
  if (!RequireIsolatedNetwork(&why)) {
    std::fprintf(stderr,
                 "parse_fuzz: note: not in an isolated network namespace (%s): the receive path is left out; "
                 "run it through scripts/netns-run\n",
                 why.c_str());
    return;
  }
  auto* path = new ReceivePath;
  path->sender = Bound();
  path->receiver = Bound();
  socklen_t len = sizeof path->to;
  if (path->sender < 0 || path->receiver < 0 ||
      getsockname(path->receiver, reinterpret_cast<sockaddr*>(&path->to), &len) != 0) {
    std::fprintf(stderr, "parse_fuzz: the loopback sockets cannot be made\n");
    std::abort();
  }
  const int size = 1 << 20;
  setsockopt(path->receiver, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  const uint32_t magics[2] = {ADDP_MAGIC_DAZO, 0x44415A4Fu ^ 0x01000000u};
  for (int i = 0; i < 2; ++i) {
    path->handles[i] = ADDPOpen(magics[i]);
    path->handles[i]->testSeams = std::make_unique<addp::TestSeams>();
    path->handles[i]->testSeams->queueCap = 4;
  }
  g_path = path;
}

// Sends the datagram `copies` times, lets the reader drain the socket into
// the queue, and checks what comes out against the parser's own answer.
void FuzzReceivePath(uint32_t magic, uint8_t selector, const std::vector<uint8_t>& datagram) {
  ReceivePath& path = *g_path;
  ADDPContext* context = path.handles[magic == ADDP_MAGIC_DAZO ? 0 : 1];
  context->asyncMode = (selector & 8) == 0;
  const int copies = ((selector >> 4) & 7) + 1;
  int sent = 0;
  for (int i = 0; i < copies; ++i) {
    if (sendto(path.sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&path.to),
               sizeof path.to) == static_cast<ssize_t>(datagram.size())) {
      ++sent;
    }
  }
  while (path.reader.Drain(context, path.receiver)) {
    pollfd p{path.receiver, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) break;
  }

  // What the search keeps of this datagram: the parser's answer, when it is
  // one the reader accepts, with the receiving socket's address.
  addp::ADDPAnswer expected;
  const bool accepted = !datagram.empty() && datagram.size() <= addp::kReceiveBufferSize &&
                        addp::ParseDatagram(magic, datagram, addp::kOpDiscoveryReply, &expected) &&
                        addp::AnswerMatches(expected, addp::kAllDevices);
  expected.info.interfaceAddress = htonl(INADDR_LOOPBACK);
  const int most = !accepted ? 0 : context->asyncMode ? std::min(sent, 4) : std::min(sent, 1);
  ADDPDeviceInfo taken[10];
  const int n = ADDPGetSearchResults(context, taken, 10);
  Check(n >= 0 && n <= most, "records queued within what was sent, the cap and the search's kind");
  for (int i = 0; i < n; ++i) {
    Check(std::memcmp(&taken[i], &expected.info, sizeof taken[i]) == 0, "a queued record is the parser's answer");
  }
  context->droppedPastCap.store(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeeds(*argc, *argv);
  OpenReceivePath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Selector: low two bits the expected reply operation (2, 4, 6, 8), bit 2
  // another magic than "DAZO".
  const uint16_t operation = static_cast<uint16_t>(2 + 2 * (data[0] & 3));
  const uint32_t magic = (data[0] & 4) ? 0x44415A4Fu ^ 0x01000000u : ADDP_MAGIC_DAZO;
  std::vector<uint8_t> datagram(data + 1, data + size);
  if (magic != ADDP_MAGIC_DAZO && datagram.size() >= 1) datagram[0] ^= 0x01;  // keep the seeds reachable

  if (g_path != nullptr && datagram.size() <= 65507) FuzzReceivePath(magic, data[0], datagram);

  addp::ADDPAnswer answer;
  if (!addp::ParseDatagram(magic, datagram, operation, &answer)) return 0;
  const ADDPDeviceInfo& i = answer.info;
  Check(i.size == 1144 && i.version == 256 && i.extensionSize == 64 && i.vendorId == magic, "fixed values");
  Check(i.interfaceAddress == 0, "interface address before receive");
  Check(Terminated(i.hostName) && Terminated(i.domain) && Terminated(i.firmwareRevision) && Terminated(i.productName) &&
            Terminated(answer.resultMessage),
        "texts are NUL-terminated");
  Check(i.ext224Length <= sizeof i.ext224Data && i.ext229Length <= sizeof i.ext229Data, "extension lengths");
  Check((i.extensionFields & ~0x3Fu) == 0 && (answer.replyBits & ~0x07u) == 0, "bit sets");
  Check((i.extensionFields != 0) == ((i.presentFields & ADDP_FIELD_EXTENSION) != 0), "extension bit");
  Check(i.padding0[0] == 0 && i.padding0[1] == 0 && i.padding1 == 0 && i.padding2 == 0 && i.padding3[0] == 0 &&
            i.padding3[1] == 0 && i.padding4 == 0,
        "padding is zero");
  if ((i.presentFields & ADDP_FIELD_MAC) == 0) {
    Check(!addp::AnswerMatches(answer, addp::kAllDevices), "no MAC, no match");
  }
  return 0;
}
