// net_support.h - what the tests that send traffic share: a running device
// simulator and a hand-made responder for replies the simulator does not
// make.
#ifndef ADDP_TESTS_NET_SUPPORT_H
#define ADDP_TESTS_NET_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "addp.h"
#include "devsim.h"

namespace addptest {

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
MacAddress ToMac(const devsim::Mac& mac);
// A simple device: MAC 02:4F:4B:00:00:index, an address, a host name and
// the given password.
devsim::DeviceConfig SimpleDevice(uint8_t index, const std::string& password = "dbps");

// Milliseconds since start.
inline long ElapsedMs(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Waits up to timeoutMs for condition to hold.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000);

// A handle opened with the "DAZO" magic, closed at the end of the test.
class TestHandle {
 public:
  TestHandle() : h_(ADDPOpen(ADDP_MAGIC_DAZO)) {}
  ~TestHandle() { ADDPClose(h_); }
  TestHandle(const TestHandle&) = delete;
  TestHandle& operator=(const TestHandle&) = delete;
  operator ADDPHandle() const { return h_; }
  std::string Message() const;

 private:
  ADDPHandle h_;
};

// A test with a running simulator.
class SimulatorTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { sim.Stop(); }
  devsim::Simulator sim;
};

// A responder on the protocol port that answers each request with the
// datagrams reply() returns for it, in order, to the requester.
class Responder {
 public:
  using ReplyFn = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>& request)>;
  explicit Responder(ReplyFn reply);
  ~Responder();
  bool ok() const { return fd_ >= 0; }
  int requests() const { return requests_; }

 private:
  void Run();
  ReplyFn reply_;
  int fd_ = -1;
  int stop_ = -1;  // eventfd
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace addptest

#endif  // ADDP_TESTS_NET_SUPPORT_H
