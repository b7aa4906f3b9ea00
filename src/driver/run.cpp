#include "driver/run.h"

#include <cstdio>
#include <new>
#include <string_view>

#include "common/fatal_error.h"
#include "common/output.h"
#include "driver/report.h"
#include "evolution/genetic_search.h"
#include "network/edge_list_reader.h"
#include "network/network.h"

namespace varnok {

namespace {

constexpr std::string_view kUsage =
    "usage: varnok NETWORK_FILE PARAMETER_FILE\n"
    "Finds overlapping communities in the network and writes NETWORK_FILE_VARNOK_result.txt\n"
    "and NETWORK_FILE_community.txt beside it.\n";

int runSequence(const std::string& networkPath, const std::string& parameterPath) {
  Network network;
  EdgeListReader reader(network, networkPath);
  if (!reader.fileFound()) return 1;
  if (network.edgeCount() == 0) throw FatalError(networkPath + ": the network has no edges");
  GeneticSearch search(parameterPath, network);
  writeReport({search.best(), search.elapsedTime(), search.generation()}, search.evaluator(),
              resultFileName(networkPath), communityFileName(networkPath));
  return 0;
}

}  // namespace

std::string resultFileName(const std::string& networkPath) { return networkPath + "_VARNOK_result.txt"; }

std::string communityFileName(const std::string& networkPath) { return networkPath + "_community.txt"; }

int run(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (argc < 3) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
  }
  // The trace runs to many lines per decoding: buffer standard output fully.
  static char stdoutBuffer[1 << 16];
  std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);

  int status = 0;
  try {
    status = runSequence(argv[1], argv[2]);
  } catch (const FatalError& error) {
    console().flush();
    if (*error.what() != '\0') std::fprintf(stderr, "varnok: %s\n", error.what());
    status = 1;
  } catch (const std::bad_alloc&) {
    console().flush();
    std::fprintf(stderr, "varnok: out of memory\n");
    status = 1;
  }
  console().flush();
  return status;
}

}  // namespace varnok
