// result_queue.cpp - ResultQueue.
#include "result_queue.h"

#include <cstring>

namespace addp {

uint64_t ResultQueue::Key(const ADDPAnswer& answer) {
  uint64_t key = 0;
  std::memcpy(&key, answer.info.macAddress, 6);
  return key;
}

bool ResultQueue::Append(ADDPAnswer* answer, bool uniqueMac) {
  auto lock = list_.Lock();
  const uint64_t key = Key(*answer);
  try {
    uint32_t& count = macCounts_[key];
    if (uniqueMac && count != 0) return false;
    if (list_.Append(answer) < 0) {
      if (count == 0) macCounts_.erase(key);
      return false;
    }
    ++count;
    return true;
  } catch (...) {
    return false;
  }
}

void ResultQueue::Forget(const ADDPAnswer& answer) {
  const auto it = macCounts_.find(Key(answer));
  if (it != macCounts_.end() && --it->second == 0) macCounts_.erase(it);
}

ADDPAnswer* ResultQueue::PopFront() {
  auto lock = list_.Lock();
  auto* answer = static_cast<ADDPAnswer*>(list_.PopFront());
  if (answer != nullptr) Forget(*answer);
  return answer;
}

void ResultQueue::Clear() {
  auto lock = list_.Lock();
  while (auto* answer = static_cast<ADDPAnswer*>(list_.PopFront())) delete answer;
  macCounts_.clear();
}

}  // namespace addp
