// reply_builder.h - builds ADDP reply datagrams byte by byte for tests.
#ifndef ADDP_TESTS_REPLY_BUILDER_H
#define ADDP_TESTS_REPLY_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace addptest {

class ReplyBuilder {
 public:
  explicit ReplyBuilder(uint16_t operation = 2, uint32_t magic = 0x44415A4F) {
    // clang-format off
    bytes_ = {static_cast<uint8_t>(magic >> 24), static_cast<uint8_t>(magic >> 16),
              static_cast<uint8_t>(magic >> 8), static_cast<uint8_t>(magic),
              static_cast<uint8_t>(operation >> 8), static_cast<uint8_t>(operation),
              0, 0};  // the payload length, set by Build
    // clang-format on
  }
  ReplyBuilder& Field(uint8_t type, const std::vector<uint8_t>& value) {
    bytes_.push_back(type);
    bytes_.push_back(static_cast<uint8_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
  }
  ReplyBuilder& Text(uint8_t type, const std::string& text) {
    return Field(type, std::vector<uint8_t>(text.begin(), text.end()));
  }
  ReplyBuilder& Mac(std::initializer_list<uint8_t> mac) { return Field(1, mac); }
  ReplyBuilder& Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The datagram, with the payload length set to what follows the header
  // unless an explicit one is given.
  std::vector<uint8_t> Build(int payloadLength = -1) const {
    std::vector<uint8_t> out = bytes_;
    const size_t length = payloadLength < 0 ? out.size() - 8 : static_cast<size_t>(payloadLength);
    out[6] = static_cast<uint8_t>(length >> 8);
    out[7] = static_cast<uint8_t>(length);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace addptest

#endif  // ADDP_TESTS_REPLY_BUILDER_H
