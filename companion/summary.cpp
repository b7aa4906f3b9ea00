#include <algorithm>
#include <cstdio>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "cover.h"
#include "input_source.h"
#include "network/network.h"
#include "network_cover.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kSummaryHelp =
    "usage: varnok-tools summary COMMUNITIES [--network NET] [--json]\n"
    "\n"
    "Describes a cover (one community per line, as varnok's community file): the\n"
    "number of communities, their sizes, how many nodes they cover and how many\n"
    "nodes lie in two or more of them.\n"
    "\n"
    "  --network NET  the network (varnok's format) whose node ids the communities\n"
    "                 hold: coverage is then given as a share of its nodes, and the\n"
    "                 partition density of the cover is computed. A community's\n"
    "                 edges are the network's edges between its nodes (an edge\n"
    "                 inside two communities counts in both), so the figure can\n"
    "                 differ from the fitness varnok reports, which scores the\n"
    "                 link communities themselves. Communities of at most two\n"
    "                 nodes add nothing.\n"
    "  --json         print the figures as one JSON object (the sizes as a list of\n"
    "                 [smallest, largest, communities] bins)\n";

namespace {

// Partition density of node communities, with each community's edges the
// network's edges that join two of its nodes. Linear in the sum of the
// communities' degree totals.
double partitionDensityOfCover(const Network& network, const std::vector<std::vector<int>>& communities) {
  std::vector<int> mark(network.nodeCount(), -1);
  double sum = 0.0;
  for (int k = 0; k < static_cast<int>(communities.size()); ++k) {
    const auto& nodes = communities[k];
    for (const int v : nodes) mark[v] = k;
    long long endsInside = 0;
    for (const int v : nodes)
      for (const int u : network.neighbours(v)) endsInside += mark[u] == k;
    const long long m = endsInside / 2;
    const long long n = static_cast<long long>(nodes.size());
    if (n <= 2) continue;
    const double treeExcess = static_cast<double>(m - n + 1);
    const double pairsBeyondTree = static_cast<double>((n - 2) * (n - 1));
    sum = static_cast<double>(m) * (treeExcess / pairsBeyondTree) + sum;
  }
  return 2.0 * sum / network.edgeCount();
}

std::string sizeDistribution(std::vector<std::size_t> sizes) {
  std::string text;
  std::size_t low = 1;
  for (std::size_t high = 1; low <= sizes.back(); high *= 2) {
    const auto count = std::count_if(sizes.begin(), sizes.end(), [&](std::size_t s) { return s >= low && s <= high; });
    if (count > 0) {
      char bin[64];
      if (low == high) {
        std::snprintf(bin, sizeof bin, "%s%zu: %zu", text.empty() ? "" : ", ", low, static_cast<std::size_t>(count));
      } else {
        std::snprintf(bin, sizeof bin, "%s%zu-%zu: %zu", text.empty() ? "" : ", ", low, high,
                      static_cast<std::size_t>(count));
      }
      text += bin;
    }
    low = high + 1;
  }
  return text;
}

}  // namespace

const Arguments::Options kSummaryOptions = {.valued = {"--network"}, .flags = {"--json"}};

int runSummary(const std::vector<std::string>& words) {
  const Arguments arguments(words, kSummaryOptions);
  arguments.expectPositional(1, "COMMUNITIES");
  const std::string& path = arguments.positional()[0];
  std::vector<std::vector<int>> communities;
  std::size_t nodesNamed = 0;
  Network network;
  const auto networkPath = arguments.value("--network");
  if (networkPath) {
    loadNetworkFile(*networkPath, network);
    communities = readCoverOfNetwork(path, network.nodeCount(), *networkPath);
    nodesNamed = static_cast<std::size_t>(network.nodeCount());
  } else {
    NameTable names;
    communities = readCoverFile(path, "community file", names).communities;
    nodesNamed = static_cast<std::size_t>(names.size());
  }
  if (communities.empty()) throw InputError(displayName(path) + ": no communities found");

  std::vector<int> memberships(nodesNamed, 0);
  std::vector<std::size_t> sizes;
  for (const auto& community : communities) {
    sizes.push_back(community.size());
    for (const int node : community) ++memberships[node];
  }
  std::sort(sizes.begin(), sizes.end());
  const std::size_t covered =
      static_cast<std::size_t>(std::count_if(memberships.begin(), memberships.end(), [](int m) { return m > 0; }));
  const std::size_t shared =
      static_cast<std::size_t>(std::count_if(memberships.begin(), memberships.end(), [](int m) { return m > 1; }));
  std::size_t total = 0;
  for (const std::size_t size : sizes) total += size;
  const std::size_t middle = sizes.size() / 2;
  const double median = sizes.size() % 2
                            ? static_cast<double>(sizes[middle])
                            : (static_cast<double>(sizes[middle - 1]) + static_cast<double>(sizes[middle])) / 2.0;

  const double density = networkPath ? partitionDensityOfCover(network, communities) : 0.0;
  if (arguments.has("--json")) {
    std::printf(
        "{\"communities\": %zu, \"sizes\": {\"min\": %zu, \"median\": %.17g, \"mean\": %.17g, \"max\": %zu, "
        "\"bins\": [",
        sizes.size(), sizes.front(), median, static_cast<double>(total) / static_cast<double>(sizes.size()),
        sizes.back());
    bool first = true;
    for (std::size_t low = 1, high = 1; low <= sizes.back(); low = high + 1, high *= 2) {
      const auto count =
          std::count_if(sizes.begin(), sizes.end(), [&](std::size_t s) { return s >= low && s <= high; });
      if (count == 0) continue;
      std::printf("%s[%zu, %zu, %zu]", first ? "" : ", ", low, high, static_cast<std::size_t>(count));
      first = false;
    }
    std::printf("]}, \"nodes_covered\": %zu, ", covered);
    if (networkPath) std::printf("\"network_nodes\": %zu, ", nodesNamed);
    std::printf("\"in_two_or_more\": %zu, \"memberships_per_covered_node\": %.17g", shared,
                static_cast<double>(total) / static_cast<double>(covered));
    if (networkPath) std::printf(", \"partition_density\": %.17g", density);
    std::printf("}\n");
    if (std::fflush(stdout) != 0) throw InputError("cannot write standard output");
    return 0;
  }
  std::printf("%-20s %zu\n", "communities", sizes.size());
  std::printf("%-20s min %zu, median %g, mean %.2f, max %zu\n", "sizes (nodes)", sizes.front(), median,
              static_cast<double>(total) / static_cast<double>(sizes.size()), sizes.back());
  std::printf("%-20s %s\n", "size distribution", sizeDistribution(sizes).c_str());
  if (networkPath) {
    std::printf("%-20s %zu of %zu (%.1f%%)\n", "nodes covered", covered, nodesNamed,
                100.0 * static_cast<double>(covered) / static_cast<double>(nodesNamed));
  } else {
    std::printf("%-20s %zu\n", "nodes covered", covered);
  }
  std::printf("%-20s %zu (%.1f%% of those covered)\n", "in 2+ communities", shared,
              100.0 * static_cast<double>(shared) / static_cast<double>(covered));
  std::printf("%-20s %.2f per covered node\n", "memberships",
              static_cast<double>(total) / static_cast<double>(covered));
  if (networkPath) std::printf("%-20s %.6f\n", "partition density", density);
  if (std::fflush(stdout) != 0) throw InputError("cannot write standard output");
  return 0;
}

}  // namespace varnok::tools
