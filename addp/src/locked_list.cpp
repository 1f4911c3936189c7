// locked_list.cpp - LockedList.
#include "locked_list.h"

#include <new>

namespace addp {

// Pairs a linked list, which keeps insertion order, with a hash index from value to node; both
// change together under one lock, so finding or removing a value needs no walk.
LockedList::~LockedList() { Clear(); }

int LockedList::Append(Value value) {
  std::lock_guard guard(lock_);
  if (index_.count(value) != 0) return -1;
  Node* node = new (std::nothrow) Node{tail_, nullptr, value};
  if (node == nullptr) return -1;
  try {
    // Indexed before any link changes, so if this throws, only the still unlinked node has to be
    // freed.
    index_.emplace(value, node);
  } catch (...) {
    delete node;
    return -1;
  }
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  return count_++;
}

// The caller must hold the lock and pass a node still in the list, since it is freed here.
void LockedList::Unlink(Node* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  index_.erase(node->value);
  --count_;
  delete node;
}

bool LockedList::Remove(Value value) {
  std::lock_guard guard(lock_);
  const auto it = index_.find(value);
  if (it == index_.end()) return false;
  Unlink(it->second);
  return true;
}

bool LockedList::Contains(Value value) const {
  std::lock_guard guard(lock_);
  return index_.count(value) != 0;
}

int LockedList::Count() const {
  std::lock_guard guard(lock_);
  return count_;
}

void LockedList::Clear() {
  std::lock_guard guard(lock_);
  while (head_ != nullptr) Unlink(head_);
}

}  // namespace addp
