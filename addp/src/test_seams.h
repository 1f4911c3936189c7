// test_seams.h - what tests and benches change on one handle and a program
// never does: a smaller result queue, a smaller receive buffer, a hook on
// the search thread. A handle carries them only once one is set (the
// context's testSeams pointer is null otherwise), so a program's handle
// runs on the defaults alone.
#ifndef ADDP_TEST_SEAMS_H
#define ADDP_TEST_SEAMS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "addp.h"
#include "platform/platform.h"

namespace addp {

struct TestSeams {
  // The most records the queue holds.
  uint32_t queueCap = ADDP_RESULT_QUEUE_CAP;
  // Limit on the receive buffer each search socket asks for (0: none of the
  // library's own beyond its budget per search; the system's cap still
  // applies).
  uint32_t receiveBufferLimit = 0;
  // Called on the search thread once the discovery request has gone out,
  // before the first read, with the search's sockets and the socket of the
  // first interface that sent. The thread is held while it runs (the drain
  // bench fills the sockets meanwhile).
  std::function<void(const std::vector<platform::Socket>& sockets, platform::Socket sender)> afterRequest;
};

}  // namespace addp

#endif  // ADDP_TEST_SEAMS_H
