// LockedList and the result queue built on it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "locked_list.h"
#include "result_queue.h"

namespace {

using addp::LockedList;

LockedList::Value V(uintptr_t n) { return reinterpret_cast<LockedList::Value>(n); }

std::vector<uintptr_t> Contents(const LockedList& list) {
  std::vector<uintptr_t> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(reinterpret_cast<uintptr_t>(list.ValueAt(i)));
  return out;
}

TEST(LockedList, AppendGivesPositionsAndRefusesDuplicates) {
  LockedList list;
  EXPECT_EQ(list.Append(V(10)), 0);
  EXPECT_EQ(list.Append(V(20)), 1);
  EXPECT_EQ(list.Append(V(10)), -1);
  EXPECT_EQ(list.Append(V(30)), 2);
  EXPECT_EQ(Contents(list), (std::vector<uintptr_t>{10, 20, 30}));
}

TEST(LockedList, RemoveUnlinksHeadMiddleAndTail) {
  LockedList list;
  for (uintptr_t v = 1; v <= 5; ++v) list.Append(V(v));
  EXPECT_TRUE(list.Remove(V(3)));
  EXPECT_TRUE(list.Remove(V(1)));
  EXPECT_TRUE(list.Remove(V(5)));
  EXPECT_FALSE(list.Remove(V(5)));
  EXPECT_EQ(Contents(list), (std::vector<uintptr_t>{2, 4}));
  EXPECT_FALSE(list.Contains(V(1)));
  EXPECT_TRUE(list.Contains(V(4)));
  // A removed value may come back, at the tail.
  EXPECT_EQ(list.Append(V(1)), 2);
  EXPECT_EQ(Contents(list), (std::vector<uintptr_t>{2, 4, 1}));
}

TEST(LockedList, PopFrontTakesInOrderAndGivesNullWhenEmpty) {
  LockedList list;
  list.Append(V(7));
  list.Append(V(8));
  EXPECT_EQ(list.PopFront(), V(7));
  EXPECT_EQ(list.PopFront(), V(8));
  EXPECT_EQ(list.PopFront(), nullptr);
  EXPECT_EQ(list.Count(), 0);
  list.Append(V(9));  // the list works after being emptied
  EXPECT_EQ(Contents(list), (std::vector<uintptr_t>{9}));
}

TEST(LockedList, ValueAtOutOfRangeIsNull) {
  LockedList list;
  EXPECT_EQ(list.ValueAt(0), nullptr);
  list.Append(V(1));
  EXPECT_EQ(list.ValueAt(-1), nullptr);
  EXPECT_EQ(list.ValueAt(1), nullptr);
}

TEST(LockedList, FindFirstReturnsTheFirstMatchFromTheHead) {
  LockedList list;
  for (uintptr_t v : {5, 12, 14, 3}) list.Append(V(v));
  EXPECT_EQ(list.FindFirst([](LockedList::Value v) { return reinterpret_cast<uintptr_t>(v) > 10; }), V(12));
  EXPECT_EQ(list.FindFirst([](LockedList::Value v) { return reinterpret_cast<uintptr_t>(v) > 100; }), nullptr);
}

TEST(LockedList, ClearEmptiesTheList) {
  LockedList list;
  for (uintptr_t v = 1; v <= 3; ++v) list.Append(V(v));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Contains(V(2)));
  EXPECT_EQ(list.Append(V(2)), 0);
}

TEST(LockedList, OperationsMayBeCalledWhileTheLockIsHeld) {
  LockedList list;
  list.Append(V(1));
  auto lock = list.Lock();
  // From inside a comparison, and with the lock held: re-entrant.
  const auto found = list.FindFirst([&](LockedList::Value v) { return list.Contains(v) && list.Count() == 1; });
  EXPECT_EQ(found, V(1));
  EXPECT_EQ(list.Append(V(2)), 1);
}

TEST(LockedList, ThreadsAppendingAndTakingLoseNothing) {
  LockedList list;
  constexpr uintptr_t kPerThread = 5000;
  std::atomic<uintptr_t> taken{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (uintptr_t t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      for (uintptr_t i = 1; i <= kPerThread; ++i) ASSERT_GE(list.Append(V(t * kPerThread + i)), 0);
    });
  }
  std::thread reader([&] {
    while (!done || list.Count() > 0) {
      if (list.PopFront() != nullptr) ++taken;
    }
  });
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(taken.load(), 3 * kPerThread);
}

// ---- result queue ------------------------------------------------------

addp::ADDPAnswer* Answer(uint8_t lastMacByte) {
  auto* a = new addp::ADDPAnswer;
  addp::PrepareAnswer(a, ADDP_MAGIC_DAZO);
  const uint8_t mac[6] = {0x02, 0x4F, 0x4B, 0, 0, lastMacByte};
  std::memcpy(a->info.macAddress, mac, 6);
  return a;
}

TEST(ResultQueue, UniqueMacRefusesADeviceThatIsAlreadyQueued) {
  addp::ResultQueue queue;
  auto* first = Answer(1);
  auto* again = Answer(1);
  ASSERT_TRUE(queue.Append(first, true));
  EXPECT_FALSE(queue.Append(again, true));
  EXPECT_TRUE(queue.Append(Answer(2), true));
  EXPECT_EQ(queue.Count(), 2);

  // Once taken, the device may be queued again.
  delete queue.PopFront();
  EXPECT_TRUE(queue.Append(again, true));
  EXPECT_EQ(queue.Count(), 2);
}

TEST(ResultQueue, WithoutUniqueMacEveryAnswerIsQueuedInOrder) {
  addp::ResultQueue queue;
  auto* a = Answer(1);
  auto* b = Answer(1);
  ASSERT_TRUE(queue.Append(a, false));
  ASSERT_TRUE(queue.Append(b, false));
  // The count per device follows both: after one is taken, the other still
  // blocks a unique append.
  EXPECT_EQ(queue.PopFront(), a);
  delete a;
  auto* c = Answer(1);
  EXPECT_FALSE(queue.Append(c, true));
  delete c;
  EXPECT_EQ(queue.PopFront(), b);
  delete b;
  EXPECT_EQ(queue.PopFront(), nullptr);
}

TEST(ResultQueue, ClearFreesEveryAnswerAndForgetsTheDevices) {
  addp::ResultQueue queue;  // ASan reports a leak if Clear does not free
  for (uint8_t i = 0; i < 10; ++i) queue.Append(Answer(i), true);
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_TRUE(queue.Append(Answer(3), true));
}

}  // namespace
