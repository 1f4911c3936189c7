// result_queue.cpp - packed records and ResultQueue.
#include "result_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace addp {

namespace {

struct Span {
  size_t offset, size;
};
// The record in order: fixed bytes and texts.
constexpr Span kHead{0, offsetof(ADDPDeviceInfo, hostName)};
constexpr size_t kHostName = offsetof(ADDPDeviceInfo, hostName);
constexpr size_t kDomain = offsetof(ADDPDeviceInfo, domain);
constexpr Span kHardware{offsetof(ADDPDeviceInfo, hardwareType),
                         offsetof(ADDPDeviceInfo, firmwareRevision) - offsetof(ADDPDeviceInfo, hardwareType)};
constexpr size_t kFirmware = offsetof(ADDPDeviceInfo, firmwareRevision);
constexpr size_t kProduct = offsetof(ADDPDeviceInfo, productName);
constexpr Span kTail{offsetof(ADDPDeviceInfo, portCount), sizeof(ADDPDeviceInfo) - offsetof(ADDPDeviceInfo, portCount)};
constexpr size_t kTextSize = 256;
static_assert(kDomain == kHostName + kTextSize && kHardware.offset == kDomain + kTextSize &&
                  kProduct == kFirmware + kTextSize && kTail.offset == kProduct + kTextSize,
              "the record's texts lie where the packed form expects them");
constexpr size_t kFixed = kHead.size + kHardware.size + kTail.size;
constexpr size_t kMacOffset = offsetof(ADDPDeviceInfo, macAddress);
constexpr size_t kBlockSize = 64 * 1024;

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

uint64_t Key(const uint8_t* packed) {
  uint64_t key = 0;
  std::memcpy(&key, packed + kMacOffset, 6);  // the head holds the MAC address
  return key;
}

}  // namespace

size_t PackedSize(const ADDPDeviceInfo& info) {
  const auto* r = reinterpret_cast<const uint8_t*>(&info);
  return kFixed + 4 + TextLength(r, kHostName) + TextLength(r, kDomain) + TextLength(r, kFirmware) +
         TextLength(r, kProduct);
}

void Pack(const ADDPDeviceInfo& info, uint8_t* out) {
  const auto* r = reinterpret_cast<const uint8_t*>(&info);
  auto put = [&out](const void* data, size_t n) {
    std::memcpy(out, data, n);
    out += n;
  };
  auto text = [&](size_t offset) {
    const size_t length = TextLength(r, offset);
    *out++ = static_cast<uint8_t>(length);
    put(r + offset, length);
  };
  put(r + kHead.offset, kHead.size);
  text(kHostName);
  text(kDomain);
  put(r + kHardware.offset, kHardware.size);
  text(kFirmware);
  text(kProduct);
  put(r + kTail.offset, kTail.size);
}

void Unpack(const uint8_t* packed, ADDPDeviceInfo* info) {
  auto* r = reinterpret_cast<uint8_t*>(info);
  const uint8_t* p = packed;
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

// A block of packed records, each preceded by its size (2 bytes).
struct ResultQueue::Block {
  Block* next = nullptr;
  size_t used = 0;    // bytes written
  size_t readAt = 0;  // bytes taken
  size_t capacity = 0;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }

  static Block* Make(size_t capacity) {
    void* memory = ::operator new(sizeof(Block) + capacity, std::nothrow);
    if (memory == nullptr) return nullptr;
    auto* block = new (memory) Block;
    block->capacity = capacity;
    return block;
  }
  static void Free(Block* block) {
    block->~Block();
    ::operator delete(block);
  }
};

int ResultQueue::Count() const {
  std::lock_guard guard(lock_);
  return count_;
}

size_t ResultQueue::Bytes() const {
  std::lock_guard guard(lock_);
  return bytes_;
}

ResultQueue::Appended ResultQueue::Append(const ADDPDeviceInfo& info, size_t byteCap) {
  const size_t size = PackedSize(info);
  const size_t need = 2 + size;
  if (tail_ == nullptr || tail_->capacity - tail_->used < need) {
    const size_t capacity = std::max(kBlockSize, need);
    if (bytes_ + capacity > byteCap) return Appended::NoRoom;
    Block* block = Block::Make(capacity);
    if (block == nullptr) return Appended::NoMemory;
    bytes_ += capacity;
    if (tail_ != nullptr) {
      tail_->next = block;
    } else {
      head_ = block;
    }
    tail_ = block;
  }
  uint8_t* at = tail_->data() + tail_->used;
  const uint16_t size16 = static_cast<uint16_t>(size);
  std::memcpy(at, &size16, 2);
  Pack(info, at + 2);
  tail_->used += need;
  ++count_;
  return Appended::Yes;
}

size_t ResultQueue::AppendBatch(std::span<const ADDPDeviceInfo* const> records, bool uniqueMac, size_t cap,
                                size_t byteCap, uint64_t* droppedPastCap) {
  std::lock_guard guard(lock_);
  size_t queued = 0;
  for (const ADDPDeviceInfo* info : records) {
    if (!uniqueMac) {
      const Appended appended = static_cast<size_t>(count_) >= cap ? Appended::NoRoom : Append(*info, byteCap);
      if (appended == Appended::Yes) ++queued;
      if (appended == Appended::NoRoom) ++*droppedPastCap;
      continue;
    }
    try {
      uint64_t key = 0;
      std::memcpy(&key, info->macAddress, 6);
      if (macCounts_.count(key) != 0) continue;  // queued already: a repeat, not a loss
      const Appended appended = static_cast<size_t>(count_) >= cap ? Appended::NoRoom : Append(*info, byteCap);
      if (appended == Appended::Yes) {
        macCounts_.emplace(key, 1u);
        ++queued;
      } else if (appended == Appended::NoRoom) {
        // Each device lost counts once, as far as the set of those lost
        // reaches; past it every answer counts.
        if (droppedMacs_.size() >= kMaxDroppedDevices || droppedMacs_.insert(key).second) ++*droppedPastCap;
      }
    } catch (...) {
    }
  }
  return queued;
}

void ResultQueue::Forget(const uint8_t* packed) {
  if (macCounts_.empty()) return;
  const auto it = macCounts_.find(Key(packed));
  if (it != macCounts_.end() && --it->second == 0) macCounts_.erase(it);
}

bool ResultQueue::PopFront(ADDPDeviceInfo* info) {
  std::lock_guard guard(lock_);
  if (count_ == 0) return false;
  // Blocks taken to their end are freed as the reading passes them.
  while (head_->readAt == head_->used) {
    Block* done = head_;
    head_ = head_->next;
    bytes_ -= done->capacity;
    Block::Free(done);
  }
  const uint8_t* at = head_->data() + head_->readAt;
  uint16_t size = 0;
  std::memcpy(&size, at, 2);
  Forget(at + 2);
  Unpack(at + 2, info);
  head_->readAt += 2u + size;
  if (--count_ == 0) {
    // Empty: keep one block for what comes next.
    while (head_->next != nullptr) {
      Block* done = head_;
      head_ = head_->next;
      Block::Free(done);
    }
    head_->used = head_->readAt = 0;
    tail_ = head_;
    bytes_ = head_->capacity;
  }
  return true;
}

void ResultQueue::Clear() {
  std::lock_guard guard(lock_);
  while (head_ != nullptr) {
    Block* done = head_;
    head_ = head_->next;
    Block::Free(done);
  }
  tail_ = nullptr;
  count_ = 0;
  bytes_ = 0;
  macCounts_.clear();
  droppedMacs_.clear();
}

}  // namespace addp
