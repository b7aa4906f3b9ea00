/*
 * Checks that a run list survives being written as text and parsed back, and that malformed text
 * is refused, though a Windows line ending is accepted.
 */
#include "common/run_list.h"

#include <gtest/gtest.h>

#include <string>

namespace varnok {
namespace {

TEST(RunList, ReadsWhatItWritesAndNothingElse) {
  // The last pair is the upper edge: two runs from 4294967294 end at seed 4294967295, the largest
  // that fits in 32 bits.
  for (const RunList list : {RunList{1, 0}, RunList{16, 7}, RunList{2, 4294967294u}}) {
    const std::optional<RunList> read = parseRunList(runListText(list));
    ASSERT_TRUE(read) << runListText(list);
    EXPECT_EQ(read->runs, list.runs);
    EXPECT_EQ(read->firstSeed, list.firstSeed);
  }
  // The head is cut from written output, newline included, so each refused body below fails
  // through its own text.
  const std::string head = runListText({1, 0}).substr(0, runListText({1, 0}).find('\n') + 1);
  EXPECT_TRUE(parseRunList(head + "runs 3 seed 5\r\n"));  // edited on Windows
  const char* refused[] = {
      "runs 0 seed 5\n",           // no run
      "runs -2 seed 5\n",          // fewer than none
      "runs 3 seed 4294967294\n",  // its last seed past 32 bits
      "runs 3 seed 18446744073709551616\n",
      "runs 3 seed 5\nruns 4 seed 9\n",  // more after it
      "runs 3 seed 5",                   // cut short
      "runs 3  seed 5\n",
      "runs 3 seed +5\n",
      "runs nan seed 5\n",
  };
  for (const char* body : refused) EXPECT_FALSE(parseRunList(head + body)) << body;
  EXPECT_FALSE(parseRunList(""));
  EXPECT_FALSE(parseRunList("runs 3 seed 5\n"));  // no head
  EXPECT_EQ(runFolderName(12), "seed-12");
}

}  // namespace
}  // namespace varnok
