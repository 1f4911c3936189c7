// result_queue.h - a handle's queue of answers waiting to be taken.
//
// Records wait packed: the device record's fixed fields and its four texts
// at their own length (about 130 to 200 bytes for a typical answer instead
// of 1144), written one after another into blocks of 64 KiB in arrival
// order, and become an ADDPDeviceInfo again when the caller takes them. A
// block is freed once its last record is taken. Queueing a record so costs
// no allocation of its own. The queue is bounded by records and by bytes of
// blocks: answers whose four texts are all 255 bytes long pack to 1,146
// bytes, and any host on the network can send those, so a flood that fills
// the queue costs at most the byte cap (32 MiB), whatever it sends. For a search that queues each
// device once, a count of the queued records per MAC address is kept under
// the same lock, so that "is this device already queued" costs the same
// however long the queue is.
#ifndef ADDP_RESULT_QUEUE_H
#define ADDP_RESULT_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>

#include "addp.h"
#include "platform/sync.h"

namespace addp {

// The packed form of a record: its size in bytes, and the record's bytes
// with each text array cut to a length byte and its bytes up to the last
// that is not zero.
size_t PackedSize(const ADDPDeviceInfo& info);
// Writes the packed form (PackedSize bytes) to out.
void Pack(const ADDPDeviceInfo& info, uint8_t* out);
// Builds the full record again, byte for byte as it was packed.
void Unpack(const uint8_t* packed, ADDPDeviceInfo* info);

class ResultQueue {
 public:
  // The most bytes of blocks a queue holds (131,072 typical answers of
  // some 200 bytes fit; of the largest answers, about 29,000).
  static constexpr size_t kDefaultByteCap = size_t{32} << 20;
  // For a search that queues each device once, the most distinct devices
  // lost past the caps that are told apart (8 bytes each, in a table of at
  // most twice as many slots); past that, no more are counted and the count
  // is a lower bound (LostCountIsLowerBound).
  static constexpr size_t kMaxDroppedDevices = size_t{1} << 20;

  ResultQueue() = default;
  ~ResultQueue() { Clear(); }
  ResultQueue(const ResultQueue&) = delete;
  ResultQueue& operator=(const ResultQueue&) = delete;

  // Queues copies of the records in order, under one hold of the lock. With
  // uniqueMac, a record whose MAC address is already queued is not queued;
  // nor is any once the queue holds `cap` records or has no room left in
  // `byteCap` bytes of blocks, or when memory for it cannot be had. Those
  // past the caps are added to *droppedPastCap: every one, or with uniqueMac
  // each device once (a device that answers again is not lost again); those
  // for which memory could not be had, to *droppedNoMemory (when given).
  // Returns the number queued.
  size_t AppendBatch(std::span<const ADDPDeviceInfo* const> records, bool uniqueMac, size_t cap, size_t byteCap,
                     uint64_t* droppedPastCap, uint64_t* droppedNoMemory = nullptr);
  // Whether the devices lost past the caps since the last Clear were more
  // than could be told apart (kMaxDroppedDevices, or memory for the table
  // ran out), so that *droppedPastCap counts only some of them.
  bool LostCountIsLowerBound() const;
  // Bytes of blocks held.
  size_t Bytes() const;
  // Takes the oldest record into *info; false when the queue is empty.
  bool PopFront(ADDPDeviceInfo* info);
  int Count() const;
  // Drops every queued record and frees the blocks.
  void Clear();

 private:
  struct Block;
  enum class Appended { Yes, NoRoom, NoMemory };
  Appended Append(const ADDPDeviceInfo& info, size_t byteCap);
  void Forget(const uint8_t* packed);

  mutable platform::RecursiveLock lock_;
  Block* head_ = nullptr;  // the oldest block; records are taken from its readAt
  Block* tail_ = nullptr;  // the newest block; records are written at its used
  int count_ = 0;
  size_t bytes_ = 0;                                  // of the blocks held
  std::unordered_map<uint64_t, uint32_t> macCounts_;  // uniqueMac records only
  // The uniqueMac devices lost past the caps: an open-addressing table of
  // MAC keys (0: an empty slot; keys carry a bit above the 48 of the MAC).
  class KeySet {
   public:
    enum class Inserted { New, Known, NoRoom };
    ~KeySet() { Clear(); }
    Inserted Insert(uint64_t key);
    void Clear();

   private:
    bool Grow();
    uint64_t* slots_ = nullptr;
    size_t capacity_ = 0;  // a power of two, or 0
    size_t size_ = 0;
  };
  KeySet droppedMacs_;
  bool lostCountIsLowerBound_ = false;
};

}  // namespace addp

#endif  // ADDP_RESULT_QUEUE_H
