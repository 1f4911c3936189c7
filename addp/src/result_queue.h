// result_queue.h - a handle's queue of answers waiting to be taken.
//
// A LockedList of ADDPAnswer pointers in arrival order, which owns the
// answers, plus a count of the queued answers per MAC address, kept under
// the list's lock, so that "is this device already queued" costs the same
// however long the queue is.
#ifndef ADDP_RESULT_QUEUE_H
#define ADDP_RESULT_QUEUE_H

#include <cstdint>
#include <unordered_map>

#include "locked_list.h"
#include "wire.h"

namespace addp {

class ResultQueue {
 public:
  ResultQueue() = default;
  ~ResultQueue() { Clear(); }
  ResultQueue(const ResultQueue&) = delete;
  ResultQueue& operator=(const ResultQueue&) = delete;

  // Queues answer and takes it over; with uniqueMac, not when an answer with
  // the same macAddress is already queued. False when it was not queued (the
  // caller keeps it).
  bool Append(ADDPAnswer* answer, bool uniqueMac);
  // Takes the oldest answer (the caller owns it); nullptr when empty.
  ADDPAnswer* PopFront();
  int Count() const { return list_.Count(); }
  // Frees every queued answer.
  void Clear();

 private:
  static uint64_t Key(const ADDPAnswer& answer);
  void Forget(const ADDPAnswer& answer);

  LockedList list_;
  std::unordered_map<uint64_t, uint32_t> macCounts_;  // guarded by list_'s lock
};

}  // namespace addp

#endif  // ADDP_RESULT_QUEUE_H
