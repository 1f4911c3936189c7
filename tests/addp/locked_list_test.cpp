// LockedList, and the result queue of packed records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "locked_list.h"
#include "result_queue.h"
#include "wire.h"

namespace {

using addp::LockedList;

LockedList::Value V(uintptr_t n) { return reinterpret_cast<LockedList::Value>(n); }

TEST(LockedList, AppendGivesPositionsAndRefusesDuplicates) {
  LockedList list;
  EXPECT_EQ(list.Append(V(10)), 0);
  EXPECT_EQ(list.Append(V(20)), 1);
  EXPECT_EQ(list.Append(V(10)), -1);
  EXPECT_EQ(list.Append(V(30)), 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.Contains(V(20)));
}

TEST(LockedList, RemoveUnlinksHeadMiddleAndTail) {
  LockedList list;
  for (uintptr_t v = 1; v <= 5; ++v) list.Append(V(v));
  EXPECT_TRUE(list.Remove(V(3)));
  EXPECT_TRUE(list.Remove(V(1)));
  EXPECT_TRUE(list.Remove(V(5)));
  EXPECT_FALSE(list.Remove(V(5)));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_FALSE(list.Contains(V(1)));
  EXPECT_TRUE(list.Contains(V(2)));
  EXPECT_TRUE(list.Contains(V(4)));
  // A removed value may come back, at the tail.
  EXPECT_EQ(list.Append(V(1)), 2);
  // What is left unlinks in any order.
  EXPECT_TRUE(list.Remove(V(4)));
  EXPECT_TRUE(list.Remove(V(2)));
  EXPECT_TRUE(list.Remove(V(1)));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Append(V(9)), 0);  // the list works after being emptied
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
  // With the lock held: re-entrant.
  EXPECT_TRUE(list.Contains(V(1)));
  EXPECT_EQ(list.Append(V(2)), 1);
  EXPECT_TRUE(list.Remove(V(1)));
  EXPECT_EQ(list.Count(), 1);
}

TEST(LockedList, ThreadsAppendingAndRemovingLoseNothing) {
  LockedList list;
  constexpr uintptr_t kPerThread = 5000;
  std::atomic<uintptr_t> removed{0};
  std::vector<std::thread> threads;
  for (uintptr_t t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (uintptr_t i = 1; i <= kPerThread; ++i) ASSERT_GE(list.Append(V(t * kPerThread + i)), 0);
      for (uintptr_t i = 1; i <= kPerThread; ++i) {
        if (list.Remove(V(t * kPerThread + i))) ++removed;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(removed.load(), 3 * kPerThread);
  EXPECT_EQ(list.Count(), 0);
}

// ---- result queue ------------------------------------------------------

ADDPDeviceInfo Record(uint8_t lastMacByte) {
  addp::ADDPAnswer a;
  addp::PrepareAnswer(&a, ADDP_MAGIC_DAZO);
  const uint8_t mac[6] = {0x02, 0x4F, 0x4B, 0, 0, lastMacByte};
  std::memcpy(a.info.macAddress, mac, 6);
  return a.info;
}

// Queues one record; true when it was queued.
bool Queue(addp::ResultQueue& queue, const ADDPDeviceInfo& info, bool uniqueMac, size_t cap = 100,
           uint64_t* dropped = nullptr) {
  uint64_t none = 0;
  const ADDPDeviceInfo* record = &info;
  return queue.AppendBatch(std::span(&record, 1), uniqueMac, cap, addp::ResultQueue::kDefaultByteCap,
                           dropped ? dropped : &none) == 1;
}

uint8_t TakeLastMacByte(addp::ResultQueue& queue) {
  ADDPDeviceInfo info;
  return queue.PopFront(&info) ? info.macAddress[5] : 0xEE;
}

TEST(ResultQueue, UniqueMacRefusesADeviceThatIsAlreadyQueued) {
  addp::ResultQueue queue;
  ASSERT_TRUE(Queue(queue, Record(1), true));
  EXPECT_FALSE(Queue(queue, Record(1), true));
  EXPECT_TRUE(Queue(queue, Record(2), true));
  EXPECT_EQ(queue.Count(), 2);

  // Once taken, the device may be queued again.
  EXPECT_EQ(TakeLastMacByte(queue), 1);
  EXPECT_TRUE(Queue(queue, Record(1), true));
  EXPECT_EQ(queue.Count(), 2);
}

TEST(ResultQueue, WithoutUniqueMacEveryAnswerIsQueuedInOrder) {
  addp::ResultQueue queue;
  ASSERT_TRUE(Queue(queue, Record(1), false));
  ASSERT_TRUE(Queue(queue, Record(2), false));
  ASSERT_TRUE(Queue(queue, Record(1), false));
  EXPECT_EQ(TakeLastMacByte(queue), 1);
  EXPECT_EQ(TakeLastMacByte(queue), 2);
  EXPECT_EQ(TakeLastMacByte(queue), 1);
  ADDPDeviceInfo info;
  EXPECT_FALSE(queue.PopFront(&info));
}

// A batch is queued up to the cap and the rest is counted as dropped.
TEST(ResultQueue, ABatchStopsAtTheCapAndCountsTheRest) {
  addp::ResultQueue queue;
  std::vector<ADDPDeviceInfo> records;
  for (uint8_t i = 0; i < 5; ++i) records.push_back(Record(i));
  std::vector<const ADDPDeviceInfo*> batch;
  for (const auto& r : records) batch.push_back(&r);
  uint64_t dropped = 0;
  EXPECT_EQ(queue.AppendBatch(batch, false, 3, addp::ResultQueue::kDefaultByteCap, &dropped), 3u);
  EXPECT_EQ(dropped, 2u);
  EXPECT_EQ(queue.Count(), 3);
  EXPECT_FALSE(Queue(queue, Record(9), false, 3, &dropped));
  EXPECT_EQ(dropped, 3u);
  EXPECT_EQ(TakeLastMacByte(queue), 0);
  EXPECT_TRUE(Queue(queue, Record(9), false, 3, &dropped));
}

// Records that fill several blocks come out in order, and the blocks are
// freed as they are passed (ASan reports a leak otherwise).
TEST(ResultQueue, ManyRecordsComeOutInOrder) {
  addp::ResultQueue queue;
  constexpr int kRecords = 3000;  // some 400 KB of packed records
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kRecords; ++i) {
      ADDPDeviceInfo r = Record(static_cast<uint8_t>(i));
      std::memset(r.hostName, 'h', static_cast<size_t>(i % 200));
      ASSERT_TRUE(Queue(queue, r, false, kRecords));
    }
    for (int i = 0; i < kRecords; ++i) {
      ADDPDeviceInfo out;
      ASSERT_TRUE(queue.PopFront(&out));
      ASSERT_EQ(out.macAddress[5], static_cast<uint8_t>(i));
      ASSERT_EQ(std::strlen(out.hostName), static_cast<size_t>(i % 200));
    }
    EXPECT_EQ(queue.Count(), 0);
  }
  EXPECT_TRUE(Queue(queue, Record(1), false));
}

TEST(ResultQueue, ClearFreesEveryRecordAndForgetsTheDevices) {
  addp::ResultQueue queue;  // ASan reports a leak if Clear does not free
  for (uint8_t i = 0; i < 10; ++i) Queue(queue, Record(i), true);
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_TRUE(Queue(queue, Record(3), true));
}

// A record comes out of the queue byte for byte as it went in, whatever
// the lengths of its texts (empty, one character, the longest, one with a
// NUL inside).
TEST(ResultQueue, ARecordComesOutAsItWentIn) {
  ADDPDeviceInfo in = Record(7);
  auto* bytes = reinterpret_cast<uint8_t*>(&in);
  // Every byte outside the texts gets a value of its own.
  for (size_t i = 0; i < sizeof in; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  auto text = [](char(&field)[256], size_t length, char c) {
    std::memset(field, 0, sizeof field);
    std::memset(field, c, length);
  };
  text(in.hostName, 255, 'h');
  text(in.domain, 0, 'd');
  text(in.firmwareRevision, 1, 'f');
  text(in.productName, 17, 'p');
  in.productName[5] = '\0';  // a device may send a NUL inside a text: what follows stays
  addp::ResultQueue queue;
  ASSERT_TRUE(Queue(queue, in, false));
  ADDPDeviceInfo out;
  std::memset(&out, 0xAB, sizeof out);
  ASSERT_TRUE(queue.PopFront(&out));
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
}

// What the two caps keep and what they count as lost: every answer past
// them when each answer is queued; each device once when each device is
// queued once (a repeat of a queued device is no loss, nor is a lost
// device's second answer); and the byte cap holds far fewer of the largest
// answers (four 255-byte texts) than of typical ones.
TEST(ResultQueue, TheCapsKeepAndCountAsTheyShould) {
  struct Case {
    const char* name;
    bool uniqueMac;
    size_t cap;
    size_t byteCap;
    std::vector<uint8_t> macs;  // the last MAC byte of each answer, in order
    size_t textLength;          // of each of the four texts
    size_t queued;
    uint64_t dropped;
  };
  auto repeat = [](std::vector<uint8_t> once, int times) {
    std::vector<uint8_t> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), once.begin(), once.end());
    return all;
  };
  std::vector<uint8_t> many(300);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i);
  const size_t big = addp::ResultQueue::kDefaultByteCap;
  const Case cases[] = {
      {"each answer, record cap", false, 3, big, {1, 2, 3, 4, 5}, 4, 3, 2},
      {"each answer, repeats count too", false, 3, big, {1, 1, 1, 1, 1}, 4, 3, 2},
      {"each device, four devices answering four times", true, 3, big, repeat({1, 2, 3, 4}, 4), 4, 3, 1},
      {"each device, repeats of the queued are no loss", true, 3, big, repeat({1, 2, 3}, 3), 4, 3, 0},
      // 64 KiB blocks of 1,146-byte records: 57 a block, 4 blocks in 256 KiB.
      {"largest answers, byte cap", false, 100000, 256 * 1024, many, 255, 4 * 57, 300 - 4 * 57},
      // 600 answers of 256 devices (the last MAC byte wraps).
      {"largest answers, each device, byte cap", true, 100000, 256 * 1024, repeat(many, 2), 255, 4 * 57, 256 - 4 * 57},
      {"typical answers fit the byte cap", false, 100000, 256 * 1024, many, 20, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    addp::ResultQueue queue;
    uint64_t dropped = 0;
    size_t queued = 0;
    for (uint8_t mac : c.macs) {
      ADDPDeviceInfo r = Record(mac);
      std::memset(r.hostName, 'h', c.textLength);
      std::memset(r.domain, 'd', c.textLength);
      std::memset(r.firmwareRevision, 'f', c.textLength);
      std::memset(r.productName, 'p', c.textLength);
      const ADDPDeviceInfo* record = &r;
      queued += queue.AppendBatch(std::span(&record, 1), c.uniqueMac, c.cap, c.byteCap, &dropped);
    }
    EXPECT_EQ(queued, c.queued);
    EXPECT_EQ(queue.Count(), static_cast<int>(c.queued));
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_LE(queue.Bytes(), c.byteCap);
  }
}

// Each device lost counts once however many are lost (far past the 16,384
// that an earlier table told apart) and however often each answers.
TEST(ResultQueue, EachLostDeviceCountsOnceAtAnyNumber) {
  constexpr uint32_t kDevices = 60000;
  constexpr size_t kCap = 1000;
  addp::ResultQueue queue;
  ADDPDeviceInfo r = Record(0);
  const ADDPDeviceInfo* record = &r;
  uint64_t dropped = 0;
  for (int answer = 0; answer < 3; ++answer) {
    for (uint32_t i = 0; i < kDevices; ++i) {
      std::memcpy(r.macAddress + 2, &i, sizeof i);
      queue.AppendBatch(std::span(&record, 1), true, kCap, addp::ResultQueue::kDefaultByteCap, &dropped);
    }
  }
  EXPECT_EQ(queue.Count(), static_cast<int>(kCap));
  EXPECT_EQ(dropped, kDevices - kCap);
  EXPECT_FALSE(queue.LostCountIsLowerBound());
}

}  // namespace
