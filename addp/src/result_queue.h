// result_queue.h - a handle's queue of answers waiting to be taken.
//
// Records wait packed: the device record's fixed fields and its four texts
// at their own length (about 130 to 200 bytes for a typical answer instead
// of 1144), written one after another into blocks of 64 KiB in arrival
// order, and become an ADDPDeviceInfo again when the caller takes them. A
// block is freed once its last record is taken. Queueing a record so costs
// no allocation of its own, and a flood that fills the queue to its cap
// costs tens of megabytes, not hundreds. For a search that queues each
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
  ResultQueue() = default;
  ~ResultQueue() { Clear(); }
  ResultQueue(const ResultQueue&) = delete;
  ResultQueue& operator=(const ResultQueue&) = delete;

  // Queues copies of the records in order, under one hold of the lock. With
  // uniqueMac, a record whose MAC address is already queued is not queued;
  // nor is any once the queue holds `cap` records, or when memory for it
  // cannot be had: those past the cap are added to *droppedPastCap.
  // Returns the number queued.
  size_t AppendBatch(std::span<const ADDPDeviceInfo* const> records, bool uniqueMac, size_t cap,
                     uint64_t* droppedPastCap);
  // Takes the oldest record into *info; false when the queue is empty.
  bool PopFront(ADDPDeviceInfo* info);
  int Count() const;
  // Drops every queued record and frees the blocks.
  void Clear();

 private:
  struct Block;
  bool Append(const ADDPDeviceInfo& info);
  void Forget(const uint8_t* packed);

  mutable platform::RecursiveLock lock_;
  Block* head_ = nullptr;  // the oldest block; records are taken from its readAt
  Block* tail_ = nullptr;  // the newest block; records are written at its used
  int count_ = 0;
  std::unordered_map<uint64_t, uint32_t> macCounts_;  // uniqueMac records only
};

}  // namespace addp

#endif  // ADDP_RESULT_QUEUE_H
