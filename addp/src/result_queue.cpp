// result_queue.cpp - packed records and ResultQueue.
#include "result_queue.h"

#include <cstring>
#include <new>

namespace addp {

// The packed form (PackedRecord is never defined: a pointer to it points to
// these bytes): the record's bytes in order, with each of the four text
// arrays cut to a length byte and its bytes up to the last that is not zero
// (texts hold at most 255 characters and the array is zero after them, so
// nothing is lost).
namespace {

const uint8_t* Bytes(const PackedRecord* record) { return reinterpret_cast<const uint8_t*>(record); }

struct Span {
  size_t offset, size;
};
// The record in order: fixed bytes and texts.
constexpr Span kHead{0, offsetof(ADDPDeviceInfo, hostName)};
constexpr size_t kHostName = offsetof(ADDPDeviceInfo, hostName);
constexpr size_t kDomain = offsetof(ADDPDeviceInfo, domain);
constexpr Span kHardware{offsetof(ADDPDeviceInfo, hardwareType), offsetof(ADDPDeviceInfo, firmwareRevision) -
                                                                        offsetof(ADDPDeviceInfo, hardwareType)};
constexpr size_t kFirmware = offsetof(ADDPDeviceInfo, firmwareRevision);
constexpr size_t kProduct = offsetof(ADDPDeviceInfo, productName);
constexpr Span kTail{offsetof(ADDPDeviceInfo, portCount), sizeof(ADDPDeviceInfo) - offsetof(ADDPDeviceInfo, portCount)};
constexpr size_t kTextSize = 256;
static_assert(kDomain == kHostName + kTextSize && kHardware.offset == kDomain + kTextSize &&
                  kProduct == kFirmware + kTextSize && kTail.offset == kProduct + kTextSize,
              "the record's texts lie where the packed form expects them");
constexpr size_t kFixed = kHead.size + kHardware.size + kTail.size;
constexpr size_t kMacOffset = offsetof(ADDPDeviceInfo, macAddress);

// The bytes of a text array that are kept: up to its last byte that is not
// zero (a device may send a NUL inside a text; what follows it is kept, so
// the record comes back byte for byte). The last byte is always zero.
size_t TextLength(const uint8_t* record, size_t offset) {
  const uint8_t* text = record + offset;
  size_t n = kTextSize - 1;
  // Eight bytes at a time over the zeros that follow a short text.
  for (uint64_t word = 0; n >= sizeof word; n -= sizeof word) {
    std::memcpy(&word, text + n - sizeof word, sizeof word);
    if (word != 0) break;
  }
  while (n > 0 && text[n - 1] == 0) --n;
  return n;
}

uint64_t Key(const PackedRecord* record) {
  uint64_t key = 0;
  std::memcpy(&key, Bytes(record) + kMacOffset, 6);  // the head holds the MAC address
  return key;
}

}  // namespace

PackedRecord* Pack(const ADDPDeviceInfo& info) {
  const auto* r = reinterpret_cast<const uint8_t*>(&info);
  const size_t lengths[4] = {TextLength(r, kHostName), TextLength(r, kDomain), TextLength(r, kFirmware),
                             TextLength(r, kProduct)};
  const size_t size = kFixed + 4 + lengths[0] + lengths[1] + lengths[2] + lengths[3];
  auto* out = static_cast<uint8_t*>(::operator new(size, std::nothrow));
  if (out == nullptr) return nullptr;
  uint8_t* p = out;
  auto put = [&p](const void* data, size_t n) {
    std::memcpy(p, data, n);
    p += n;
  };
  auto text = [&](size_t offset, size_t length) {
    *p++ = static_cast<uint8_t>(length);
    put(r + offset, length);
  };
  put(r + kHead.offset, kHead.size);
  text(kHostName, lengths[0]);
  text(kDomain, lengths[1]);
  put(r + kHardware.offset, kHardware.size);
  text(kFirmware, lengths[2]);
  text(kProduct, lengths[3]);
  put(r + kTail.offset, kTail.size);
  return reinterpret_cast<PackedRecord*>(out);
}

void Unpack(const PackedRecord* record, ADDPDeviceInfo* info) {
  auto* r = reinterpret_cast<uint8_t*>(info);
  const uint8_t* p = Bytes(record);
  auto get = [&p](void* data, size_t n) {
    std::memcpy(data, p, n);
    p += n;
  };
  auto text = [&](size_t offset) {
    const size_t length = *p++;
    get(r + offset, length);
    std::memset(r + offset + length, 0, kTextSize - length);
  };
  get(r + kHead.offset, kHead.size);
  text(kHostName);
  text(kDomain);
  get(r + kHardware.offset, kHardware.size);
  text(kFirmware);
  text(kProduct);
  get(r + kTail.offset, kTail.size);
}

void FreePacked(PackedRecord* record) { ::operator delete(record); }

size_t ResultQueue::AppendBatch(std::span<PackedRecord*> records, bool uniqueMac, size_t cap,
                                uint64_t* droppedPastCap) {
  auto lock = list_.Lock();
  size_t queued = 0;
  size_t count = static_cast<size_t>(list_.Count());
  for (PackedRecord* record : records) {
    if (record == nullptr) continue;
    bool keep = false;
    if (count >= cap) {
      ++*droppedPastCap;
    } else if (!uniqueMac) {
      keep = list_.Append(record) >= 0;
    } else {
      try {
        const auto [it, added] = macCounts_.try_emplace(Key(record), 1u);
        if (added) {
          keep = list_.Append(record) >= 0;
          if (!keep) macCounts_.erase(it);
        }
      } catch (...) {
      }
    }
    if (keep) {
      ++count;
      ++queued;
    } else {
      FreePacked(record);
    }
  }
  return queued;
}

void ResultQueue::Forget(const PackedRecord* record) {
  if (macCounts_.empty()) return;
  const auto it = macCounts_.find(Key(record));
  if (it != macCounts_.end() && --it->second == 0) macCounts_.erase(it);
}

bool ResultQueue::PopFront(ADDPDeviceInfo* info) {
  PackedRecord* record;
  {
    auto lock = list_.Lock();
    record = static_cast<PackedRecord*>(list_.PopFront());
    if (record == nullptr) return false;
    Forget(record);
  }
  Unpack(record, info);
  FreePacked(record);
  return true;
}

void ResultQueue::Clear() {
  auto lock = list_.Lock();
  while (auto* record = static_cast<PackedRecord*>(list_.PopFront())) FreePacked(record);
  macCounts_.clear();
}

}  // namespace addp
