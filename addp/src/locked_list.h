// locked_list.h - the registry of open handles (api.cpp): a doubly linked
// list of pointer-sized values with a running count and its own re-entrant
// lock. A handle's result queue and the interface list have containers of
// their own (result_queue.h, platform/interfaces.cpp).
//
// Every operation takes the lock, so a list may be shared between threads;
// the lock is re-entrant so that a caller can hold it (Lock()) across several
// operations. The list holds each value at most once. An index of the values
// beside the list keeps append, contains and remove independent of the
// list's length.
#ifndef ADDP_LOCKED_LIST_H
#define ADDP_LOCKED_LIST_H

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/sync.h"

namespace addp {

class LockedList {
 public:
  using Value = void*;

  LockedList() = default;
  ~LockedList();
  LockedList(const LockedList&) = delete;
  LockedList& operator=(const LockedList&) = delete;

  // Adds value at the tail unless the list already holds it. Returns the
  // position it got (the count before adding), or -1 if it was already
  // there or memory ran out.
  int Append(Value value);
  // Unlinks the node that holds value, if any. True when there was one.
  bool Remove(Value value);
  bool Contains(Value value) const;
  int Count() const;
  // Removes every node; the values themselves are not touched.
  void Clear();

  // Holds the list's lock for a sequence of operations.
  std::unique_lock<platform::RecursiveLock> Lock() const { return std::unique_lock(lock_); }

 private:
  struct Node {
    Node* prev;
    Node* next;
    Value value;
  };
  void Unlink(Node* node);

  mutable platform::RecursiveLock lock_;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int count_ = 0;
  std::unordered_map<Value, Node*> index_;
};

}  // namespace addp

#endif  // ADDP_LOCKED_LIST_H
