// Handles, the registry and last errors: the calls that send nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "addp.h"

namespace {

// Needs an open handle: for a closed one the call returns -1 and leaves the buffer unwritten.
std::string Message(ADDPHandle h) {
  char buffer[256];
  EXPECT_EQ(ADDPGetLastErrorMessage(h, buffer, sizeof buffer), 0);
  return buffer;
}

TEST(Handles, MagicZeroGivesNoHandle) { EXPECT_EQ(ADDPOpen(0), nullptr); }

TEST(Handles, ANewHandleReportsSuccessAndAnEmptyQueue) {
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ADDPGetLastError(h), 0);
  EXPECT_EQ(Message(h), "Operation succeeded");
  EXPECT_EQ(ADDPGetSearchResultCount(h), 0);
  ADDPDeviceInfo info[2];
  // An empty queue is a success with 0 records, unlike a missing or zero-sized array, which gives
  // -1.
  EXPECT_EQ(ADDPGetSearchResults(h, info, 2), 0);
  ADDPStopSearch(h);  // nothing runs: nothing happens
  EXPECT_EQ(ADDPGetLastError(h), 0);
  ADDPClose(h);
}

// Closing one handle must leave the other usable, even though both were opened with the same
// magic.
TEST(Handles, TwoHandlesWithTheSameMagicAreIndependent) {
  ADDPHandle a = ADDPOpen(ADDP_MAGIC_DAZO);
  ADDPHandle b = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  ADDPClose(a);
  EXPECT_EQ(ADDPGetLastError(a), -1);
  EXPECT_EQ(ADDPGetLastError(b), 0);
  EXPECT_EQ(ADDPGetSearchResultCount(b), 0);
  ADDPClose(b);
}

TEST(Handles, AClosedHandleIsInvalidEverywhere) {
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  ADDPClose(h);
  // Known content, so that the check below shows the refused call wrote nothing into the buffer.
  char buffer[8] = "keep";
  ADDPDeviceInfo info;
  EXPECT_EQ(ADDPGetLastError(h), -1);
  EXPECT_EQ(ADDPGetLastErrorMessage(h, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(ADDPGetSearchResultCount(h), -1);
  EXPECT_EQ(ADDPGetSearchResults(h, &info, 1), -1);
  // Returns nothing to check; the test is that the call comes back on a closed handle.
  ADDPStopSearch(h);
  EXPECT_EQ(ADDPClose(h), 0);
}

// Tries null and the address of an ordinary int. Each must be refused by its value, and the int
// must still be 0 at the end, so nothing was written through it.
TEST(Handles, ValuesThatWereNeverHandlesAreInvalid) {
  int notAContext = 0;
  for (ADDPHandle h : {static_cast<ADDPHandle>(nullptr), reinterpret_cast<ADDPHandle>(&notAContext)}) {
    EXPECT_EQ(ADDPGetLastError(h), -1);
    EXPECT_EQ(ADDPGetSearchResultCount(h), -1);
    EXPECT_EQ(ADDPClose(h), 0);
  }
  EXPECT_EQ(notAContext, 0);
}

TEST(Handles, ResultCallsRefuseMissingArrays) {
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  ADDPDeviceInfo info;
  EXPECT_EQ(ADDPGetSearchResults(h, nullptr, 1), -1);
  EXPECT_EQ(ADDPGetSearchResults(h, &info, 0), -1);
  ADDPClose(h);
}

struct MessageCase {
  uint32_t size;
  int32_t result;
  const char* text;  // what the buffer holds afterwards
};

class LastErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(LastErrorMessage, BufferOfSize) {
  const MessageCase& c = GetParam();
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  char buffer[64];
  // Marks every byte, so the loops below can tell the NULs the call wrote from bytes it never
  // touched.
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(ADDPGetLastErrorMessage(h, buffer, c.size), c.result);
  if (c.result == 0) {
    EXPECT_STREQ(buffer, c.text);
    // The rest of the buffer, and nothing past it, is filled with NULs.
    for (uint32_t i = std::strlen(c.text); i < c.size; ++i) EXPECT_EQ(buffer[i], '\0') << i;
  }
  // Runs for the refused size 0 as well, where it covers the whole buffer: a failed call must
  // write nothing.
  for (uint32_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'X') << i;
  ADDPClose(h);
}

// The text has 19 characters and needs 20 bytes with its NUL. Size 19 therefore loses the final
// letter, 20 fits exactly, and 64 leaves 45 bytes of NULs; size 1 has room for the NUL alone.
INSTANTIATE_TEST_SUITE_P(Sizes, LastErrorMessage,
                         testing::Values(MessageCase{0, -1, ""}, MessageCase{1, 0, ""}, MessageCase{2, 0, "O"},
                                         MessageCase{10, 0, "Operation"}, MessageCase{19, 0, "Operation succeede"},
                                         MessageCase{20, 0, "Operation succeeded"},
                                         MessageCase{64, 0, "Operation succeeded"}));

TEST(LastErrorMessageArguments, NullBufferIsRefused) {
  ADDPHandle h = ADDPOpen(ADDP_MAGIC_DAZO);
  ASSERT_NE(h, nullptr);
  // The size is a valid one, so the refusal can only be due to the null buffer.
  EXPECT_EQ(ADDPGetLastErrorMessage(h, nullptr, 16), -1);
  ADDPClose(h);
}

}  // namespace
