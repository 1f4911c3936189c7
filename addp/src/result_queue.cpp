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

namespace {
// A key's first slot in a table of `capacity` slots (a power of two): the
// MAC's bits mixed, so that the sequential addresses of one maker spread.
size_t Slot(uint64_t key, size_t capacity) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & (capacity - 1);
}
}  // namespace

ResultQueue::KeySet::Inserted ResultQueue::KeySet::Insert(uint64_t key) {
  key |= uint64_t{1} << 63;
  if ((size_ + 1) * 2 > capacity_ && !Grow()) {
    // No room to add: a key already held is still known.
    if (capacity_ == 0) return Inserted::NoRoom;
    for (size_t i = Slot(key, capacity_);; i = (i + 1) & (capacity_ - 1)) {
      if (slots_[i] == key) return Inserted::Known;
      if (slots_[i] == 0) return Inserted::NoRoom;
    }
  }
  for (size_t i = Slot(key, capacity_);; i = (i + 1) & (capacity_ - 1)) {
    if (slots_[i] == key) return Inserted::Known;
    if (slots_[i] == 0) {
      slots_[i] = key;
      ++size_;
      return Inserted::New;
    }
  }
}

bool ResultQueue::KeySet::Grow() {
  const size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
  if (capacity > 2 * kMaxDroppedDevices) return false;
  auto* slots = new (std::nothrow) uint64_t[capacity]();
  if (slots == nullptr) return false;
  for (size_t j = 0; j < capacity_; ++j) {
    const uint64_t key = slots_[j];
    if (key == 0) continue;
    size_t i = Slot(key, capacity);
    while (slots[i] != 0) i = (i + 1) & (capacity - 1);
    slots[i] = key;
  }
  delete[] slots_;
  slots_ = slots;
  capacity_ = capacity;
  return true;
}

void ResultQueue::KeySet::Clear() {
  delete[] slots_;
  slots_ = nullptr;
  capacity_ = size_ = 0;
}

size_t ResultQueue::AppendBatch(std::span<const ADDPDeviceInfo* const> records, bool uniqueMac, size_t cap,
                                size_t byteCap, uint64_t* droppedPastCap, uint64_t* droppedNoMemory) {
  std::lock_guard guard(lock_);
  uint64_t noMemory = 0;
  size_t queued = 0;
  for (const ADDPDeviceInfo* info : records) {
    if (!uniqueMac) {
      const Appended appended = static_cast<size_t>(count_) >= cap ? Appended::NoRoom : Append(*info, byteCap);
      if (appended == Appended::Yes) ++queued;
      if (appended == Appended::NoRoom) ++*droppedPastCap;
      if (appended == Appended::NoMemory) ++noMemory;
      continue;
    }
    uint64_t key = 0;
    std::memcpy(&key, info->macAddress, 6);
    if (macCounts_.count(key) != 0) continue;  // queued already: a repeat, not a loss
    Appended appended = Appended::NoRoom;
    if (static_cast<size_t>(count_) < cap) {
      // The device's count first, so that a record is never queued without
      // it (and a repeat of it then queued again).
      bool counted = false;
      try {
        macCounts_.emplace(key, 1u);
        counted = true;
      } catch (...) {
      }
      appended = counted ? Append(*info, byteCap) : Appended::NoMemory;
      if (counted && appended != Appended::Yes) macCounts_.erase(key);
    }
    if (appended == Appended::Yes) {
      ++queued;
    } else if (appended == Appended::NoMemory) {
      ++noMemory;
    } else {
      // Each device lost counts once, however often it answers, as far as
      // the table of those lost reaches; past it, the count is a lower
      // bound.
      switch (droppedMacs_.Insert(key)) {
        case KeySet::Inserted::New: ++*droppedPastCap; break;
        case KeySet::Inserted::Known: break;
        case KeySet::Inserted::NoRoom: lostCountIsLowerBound_ = true; break;
      }
    }
  }
  if (droppedNoMemory != nullptr) *droppedNoMemory += noMemory;
  return queued;
}

bool ResultQueue::LostCountIsLowerBound() const {
  std::lock_guard guard(lock_);
  return lostCountIsLowerBound_;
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
  droppedMacs_.Clear();
  lostCountIsLowerBound_ = false;
}

}  // namespace addp
