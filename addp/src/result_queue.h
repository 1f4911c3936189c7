// result_queue.h - a handle's queue of answers waiting to be taken.
//
// A LockedList of packed records in arrival order, which owns them, plus a
// count of the queued records per MAC address for a search that queues
// each device once, kept under the list's lock, so that "is this device
// already queued" costs the same however long the queue is.
//
// A record waits packed: the device record's fixed fields and its four
// texts at their own length (about 130 bytes for a typical answer instead
// of 1144), and becomes an ADDPDeviceInfo again when the caller takes it.
// A flood that fills the queue to its cap so costs tens of megabytes, not
// hundreds.
#ifndef ADDP_RESULT_QUEUE_H
#define ADDP_RESULT_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "addp.h"
#include "locked_list.h"

namespace addp {

// A device record packed for the queue (opaque; made by Pack).
struct PackedRecord;

// Packs a record; nullptr when memory for it cannot be had.
PackedRecord* Pack(const ADDPDeviceInfo& info);
// Builds the full record again, byte for byte as it was packed.
void Unpack(const PackedRecord* record, ADDPDeviceInfo* info);
void FreePacked(PackedRecord* record);

class ResultQueue {
 public:
  ResultQueue() = default;
  ~ResultQueue() { Clear(); }
  ResultQueue(const ResultQueue&) = delete;
  ResultQueue& operator=(const ResultQueue&) = delete;

  // Queues the records in order, under one hold of the lock, and takes
  // them over: those queued are the queue's, the others are freed. With
  // uniqueMac, a record whose MAC address is already queued is not queued;
  // nor is any once the queue holds `cap` records: those are added to
  // *droppedPastCap. Returns the number queued.
  size_t AppendBatch(std::span<PackedRecord*> records, bool uniqueMac, size_t cap, uint64_t* droppedPastCap);
  // Takes the oldest record into *info; false when the queue is empty.
  bool PopFront(ADDPDeviceInfo* info);
  int Count() const { return list_.Count(); }
  // Frees every queued record.
  void Clear();

 private:
  void Forget(const PackedRecord* record);

  LockedList list_;
  std::unordered_map<uint64_t, uint32_t> macCounts_;  // guarded by list_'s lock; uniqueMac records only
};

}  // namespace addp

#endif  // ADDP_RESULT_QUEUE_H
