// parse_bench: how long the ADDP library takes to parse one reply datagram
// (no network: the parser is a pure function of the bytes).
//
//   build/bench/parse_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wire.h"

namespace {

class Reply {
 public:
  Reply() : bytes_{0x44, 0x41, 0x5A, 0x4F, 0x00, 0x02, 0x00, 0x00} {}
  Reply& Field(uint8_t type, std::vector<uint8_t> value) {
    bytes_.push_back(type);
    bytes_.push_back(static_cast<uint8_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
  }
  Reply& Text(uint8_t type, const std::string& text) { return Field(type, {text.begin(), text.end()}); }
  std::vector<uint8_t> Build() {
    const size_t n = bytes_.size() - 8;
    bytes_[6] = static_cast<uint8_t>(n >> 8);
    bytes_[7] = static_cast<uint8_t>(n);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// A reply with every field the library reads, as a fully configured device
// sends it.
std::vector<uint8_t> FullReply() {
  return Reply()
      .Field(1, {0x02, 0x4F, 0x4B, 0x31, 0x42, 0x53})
      .Field(2, {10, 0, 1, 20})
      .Field(3, {255, 255, 255, 0})
      .Text(4, "oku-plant-line-7")
      .Text(5, "factory.example")
      .Field(6, {9})
      .Field(7, {2})
      .Text(8, "OKU-FW 2.4.1")
      .Field(11, {10, 0, 1, 1})
      .Field(12, {0x00, 0x01})
      .Text(13, "ReriRerure TS 4")
      .Field(14, {0x03, 0x03})
      .Field(15, {10, 0, 1, 2})
      .Field(16, {0})
      .Field(18, {4})
      .Field(224, {0xDE, 0xAD, 0xBE, 0xEF, 0x01})
      .Field(225, {0x02, 0x25})
      .Field(227, {0x02, 0x27})
      .Field(228, {0x02, 0x28})
      .Field(229, {'S', 'N', '1'})
      .Field(230, {0x02, 0x30})
      .Build();
}

// The least a device can send to be listed: its MAC address.
std::vector<uint8_t> MinimalReply() { return Reply().Field(1, {0x02, 0x4F, 0x4B, 0x31, 0x42, 0x53}).Build(); }

void Parse(benchmark::State& state, const std::vector<uint8_t>& datagram) {
  addp::ADDPAnswer answer;
  for (auto _ : state) {
    const bool accepted = addp::ParseDatagram(ADDP_MAGIC_DAZO, datagram, addp::kOpDiscoveryReply, &answer);
    benchmark::DoNotOptimize(accepted);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(datagram.size()));
  state.counters["datagram_bytes"] = static_cast<double>(datagram.size());
}

void BM_ParseFullReply(benchmark::State& state) { Parse(state, FullReply()); }
void BM_ParseMinimalReply(benchmark::State& state) { Parse(state, MinimalReply()); }
BENCHMARK(BM_ParseFullReply);
BENCHMARK(BM_ParseMinimalReply);

}  // namespace
