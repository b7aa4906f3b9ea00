/*
 * Builds the report and community texts in memory from the best individual. The console output
 * depends on when decodings happen: one for the listing, then one or two for each two-node
 * community as the listing reaches it, and a last one for the q value. Sharing or moving a
 * decoding would change those bytes even if both texts stayed the same.
 */
#include "reference_report.h"

#include <cstdio>
#include <vector>

#include "reference_decoder.h"

namespace varnok::testing {

namespace {

// Appends printf-style text. One call must format to fewer than 128 characters, because snprintf
// returns the length of the whole text, not of what fitted.
template <typename... Values>
void print(std::string& to, const char* format, Values... values) {
  char text[128];
  const int length = std::snprintf(text, sizeof text, format, values...);
  to.append(text, static_cast<std::size_t>(length));
}

// True if both nodes of a two-node community also lie in communities of another size; the pair
// cannot cover itself, as its own size is 2. An uncovered first node ends the test after one
// decoding, otherwise there are two.
bool isRedundantPair(const LinkCommunity& community, const Individual& best, const Network& network, Output& console) {
  if (community.nodeCount() != 2) return false;
  for (int v : community.nodeIds()) {
    bool covered = false;
    // The decoding is complete, trace included, before the loop starts, so the break shortens only
    // the search.
    for (const LinkCommunity& other : referenceDecode(network, best.genes(), console)) {
      if (other.containsNode(v) && other.nodeCount() != 2) {
        covered = true;
        break;
      }
    }
    if (!covered) return false;
  }
  return true;
}

// Sums edges / E - (degree sum / 2E)^2 over the communities, where a shared node's degree counts
// in each. For a triangle with a tail, E = 4: the triangle gives 3/4 - (7/8)^2 = -0.015625, the
// tail 1/4 - (4/8)^2 = 0.
double qValue(const Individual& best, const Network& network, Output& console) {
  const int edgeTotal = network.edgeCount();
  double q = 0.0;
  for (const LinkCommunity& community : referenceDecode(network, best.genes(), console)) {
    int degreeSum = 0;
    for (int v : community.nodeIds()) degreeSum += network.degree(v);
    const double term = static_cast<double>(community.edgeCount()) / static_cast<double>(edgeTotal) -
                        (static_cast<double>(degreeSum) / static_cast<double>(2 * edgeTotal)) *
                            (static_cast<double>(degreeSum) / static_cast<double>(2 * edgeTotal));
    q = term + q;
  }
  return q;
}

}  // namespace

ReferenceReport referenceReport(const Individual& best, int elapsedTime, int generation, const Network& network,
                                Output& console) {
  ReferenceReport files;
  std::string& report = files.report;
  print(report, "\n\n ------------result solution:---------------\n");
  print(report, "\n the best solutioin:\n");
  print(report, "the network has %d nodes and %d edges.\n", network.nodeCount(), network.edgeCount());
  print(report, "the used time: %d \n", elapsedTime);
  print(report, "the running generation: %d\n", generation);

  const std::vector<LinkCommunity> communities = referenceDecode(network, best.genes(), console);
  print(report, "the gene is:\n");
  for (int gene : best.genes()) print(report, "%d ", gene);
  print(report, "\n there is %d clusters :\n", static_cast<int>(communities.size()));
  for (std::size_t i = 0; i < communities.size(); ++i) {
    const LinkCommunity& community = communities[i];
    // A skipped pair leaves a gap in the cluster numbers: with the middle one of three left out, 0
    // and 2 are listed, while the cluster count and the sizes at the end still include it.
    if (isRedundantPair(community, best, network, console)) continue;
    print(report, " Cluster %d:\n", static_cast<int>(i));
    print(report, " Source \t Target\n");
    for (int e : community.edgeIds()) print(report, "%d\t%d:\n", network.edge(e).source, network.edge(e).target);
    print(report, "the vertexes is as followed:\n");
    for (int v : community.nodeIds()) {
      print(report, "%d-", v);
      print(files.community, "%d\t", v);
    }
    print(report, "\n");
    print(files.community, "\n");
  }
  print(report, "\n the evaluation value is %10.6f:\n", best.getFitness());
  print(report, "\n q value is %10.6f:\n", qValue(best, network, console));
  print(report, "each of the size of clusters is as followed(Node):\n");
  for (const LinkCommunity& community : communities) print(report, "%d ", community.nodeCount());
  print(report, "\n");
  return files;
}

}  // namespace varnok::testing
