#include <gtest/gtest.h>

#include <filesystem>

#include "driver/run.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::runVarnok;
using testing::TempDir;

TEST(EntryPoint, OutputNamesExtendTheNetworkPathAsTyped) {
  EXPECT_EQ(resultFileName("data/net.txt"), "data/net.txt_VARNOK_result.txt");
  EXPECT_EQ(communityFileName("data/net.txt"), "data/net.txt_community.txt");
}

TEST(EntryPoint, UsageAndArgumentErrors) {
  TempDir dir;
  const auto none = runVarnok({}, dir.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: varnok NETWORK_FILE PARAMETER_FILE"), std::string::npos);
  EXPECT_EQ(none.out, "");

  const auto one = runVarnok({"net.txt"}, dir.path());
  EXPECT_EQ(one.status, 2);

  for (const char* flag : {"--help", "-h"}) {
    const auto help = runVarnok({flag}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: varnok"), std::string::npos);
  }
}

TEST(EntryPoint, MissingNetworkFile) {
  TempDir dir;
  dir.write("par.txt", "0\n1\n0.8\n0.2\n2\n1\n");
  const auto result = runVarnok({"net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "inputfile net.txt does not exist!");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_VARNOK_result.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_community.txt"));
}

TEST(EntryPoint, RejectedNetworkFileWritesNothing) {
  TempDir dir;
  dir.write("net.txt", "0\t1\n1\t1\n");
  dir.write("par.txt", "0\n1\n0.8\n0.2\n2\n1\n");
  const auto result = runVarnok({"net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "varnok: net.txt:2: the line joins node 1 to itself\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "net.txt_VARNOK_result.txt"));
}

TEST(EntryPoint, NetworkWithoutEdges) {
  TempDir dir;
  dir.write("net.txt", "\n\n");
  dir.write("par.txt", "0\n1\n0.8\n0.2\n2\n1\n");
  const auto result = runVarnok({"net.txt", "par.txt"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "finish reading txt\n");
  EXPECT_EQ(result.err, "varnok: net.txt: the network has no edges\n");
}

}  // namespace
}  // namespace varnok
