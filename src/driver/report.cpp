/*
 * Turns a finished search into its report and community list, and replays the decoding trace to
 * the console along the way. writeHeader and writeCommunities hold the format. writeReport points
 * them at two files and reportTexts at two strings, calling them in the same order, so both routes
 * produce the same text. replayedTraceBytes walks the communities with the same test as the
 * listing to foresee how much trace that makes, and replayedTraceWarning words the result for the
 * user before the report is written.
 */
#include "driver/report.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/result_file.h"
#include "decoding/listed_communities.h"
#include "fitness/q_value.h"

namespace varnok {

namespace {

// strerror(0) would describe success, so an open that failed without leaving an error number is
// worded as EACCES.
std::string cannotOpen(const std::string& path, int error) {
  return "cannot open the result file " + escapedPath(path) +
         " for writing: " + std::strerror(error != 0 ? error : EACCES);
}

void writeHeader(Output& report, const Network& network, const SearchOutcome& outcome) {
  report.write("\n\n ------------result solution:---------------\n");
  report.write("\n the best solutioin:\n");
  report.write("the network has ");
  report.writeInt(network.nodeCount());
  report.write(" nodes and ");
  report.writeInt(network.edgeCount());
  report.write(" edges.\n");
  report.write("the used time: ");
  report.writeInt(outcome.elapsedTime);
  report.write(" \n");
  report.write("the running generation: ");
  report.writeInt(outcome.generation);
  report.write("\n");
}

// The replays to `console` come at fixed points: one before the listing, those that isLeftOutPair
// asks for during it, and one before the q value. Adding or removing one here means changing the
// count in replayedTraceBytes too.
void writeCommunities(Output& report, Output& communityFile, const Individual& best, const DecodedBest& decoded,
                      const Network& network, Output& console) {
  const CommunityList& communities = decoded.communities;
  const auto replayTrace = [&] { console.write(decoded.trace); };
  replayTrace();  // the listing's own decoding

  report.write("the gene is:\n");
  report.writeEachFollowedBy(best.genes(), ' ');
  report.write("\n there is ");
  report.writeInt(communities.size());
  report.write(" clusters :\n");

  const std::vector<char> covered = nodesOutsidePairs(communities, network.nodeCount());

  for (int c = 0; c < communities.size(); ++c) {
    // A left-out pair keeps its number. With three communities of which number 1 is left out, the
    // report says 3 clusters but lists only Cluster 0 and Cluster 2, and the community file has
    // two lines.
    if (isLeftOutPair(communities, c, covered, replayTrace)) continue;
    report.write(" Cluster ");
    report.writeInt(c);
    report.write(":\n Source \t Target\n");
    for (int e : communities.edgeIds(c)) {
      report.writeInt(network.edge(e).source);
      report.write('\t');
      report.writeInt(network.edge(e).target);
      report.write(":\n");
    }
    report.write("the vertexes is as followed:\n");
    // The separator follows the last id as well: nodes 4, 7 and 9 come out as "4-7-9-".
    report.writeEachFollowedBy(communities.nodeIds(c), '-');
    communityFile.writeEachFollowedBy(communities.nodeIds(c), '\t');
    report.write('\n');
    communityFile.write('\n');
  }

  report.write("\n the evaluation value is ");
  report.writeFixed(best.getFitness());
  report.write(":\n");
  replayTrace();
  report.write("\n q value is ");
  report.writeFixed(qValue(communities, network));
  report.write(":\n");
  report.write("each of the size of clusters is as followed(Node):\n");
  // Left-out pairs are included here, so the number of sizes matches the cluster count given
  // above, not the number of clusters listed.
  for (int c = 0; c < communities.size(); ++c) {
    report.writeInt(communities.nodeCount(c));
    report.write(' ');
  }
  report.write('\n');
}

}  // namespace

// Runs isLeftOutPair only for its callback and drops its answer. If the callback fires three times
// and the trace is 16 bytes, the result is (2 + 3) * 16 = 80.
std::uint64_t replayedTraceBytes(const DecodedBest& decoded, const Network& network) {
  const CommunityList& communities = decoded.communities;
  const std::vector<char> covered = nodesOutsidePairs(communities, network.nodeCount());
  std::uint64_t decodings = 2;  // the listing's and the q value's
  for (int c = 0; c < communities.size(); ++c) isLeftOutPair(communities, c, covered, [&] { ++decodings; });
  return decodings * decoded.trace.size();
}

std::string replayedTraceWarning(const DecodedBest& decoded, const Network& network, std::uint64_t limitBytes) {
  const std::uint64_t bytes = replayedTraceBytes(decoded, network);
  if (bytes <= limitBytes) return "";
  char size[32];
  std::snprintf(size, sizeof size, "%.1f GB", static_cast<double>(bytes) / 1e9);
  // The division cannot be by zero: `bytes` exceeds an unsigned limit here, so the trace is not
  // empty. A trace of 16,000,000 bytes decoded 100 times reads as "100 times" and "1.6 GB".
  return "warning: the report writes the decoding trace " + std::to_string(bytes / decoded.trace.size()) +
         " times to standard output (" + size +
         ": once more for every two-node community); -q or a redirection to /dev/null leaves it out";
}

void writeReport(const SearchOutcome& outcome, const DecodedBest& decoded, const Network& network,
                 const std::string& reportPath, const std::string& communityPath, Output& console) {
  // Both are opened before either is tested.
  ResultFile report(reportPath);
  ResultFile communityFile(communityPath);
  // When neither file opens, only the report's failure is told, since the throw ends the function
  // before the second test.
  if (!report.isOpen()) {
    console.write("Warning: Can not open the output file!\n");
    throw FatalError(FatalError::kReportedOnStandardOutput, cannotOpen(reportPath, report.openError()));
  }
  if (!communityFile.isOpen()) {
    console.write("Warning: Can not open the community file!\n");
    throw FatalError(FatalError::kReportedOnStandardOutput, cannotOpen(communityPath, communityFile.openError()));
  }
  int reportError = 0;
  int communityError = 0;
  {
    // The two writers end with this block, before finish() is called on the files they write to.
    // Their error numbers are carried out in the variables above.
    Output reportOut(report.get());
    Output communityOut(communityFile.get());
    writeHeader(reportOut, network, outcome);
    writeCommunities(reportOut, communityOut, outcome.best, decoded, network, console);
    // Flushing comes before failure() is asked, so that an error in writing the last buffered
    // bytes is seen too.
    reportOut.flush();
    communityOut.flush();
    reportError = reportOut.failure();
    communityError = communityOut.failure();
  }
  // Both files are finished before either is published, so a failed write in one stops the other
  // from appearing as well.
  communityFile.finish(communityError);
  report.finish(reportError);
  // Both names or neither, even when a signal comes between them; the
  // report last, so that a new report means a new community file beside it.
  const SignalsHeld together;
  communityFile.publish();
  report.publish();
}

ReportTexts reportTexts(const SearchOutcome& outcome, const DecodedBest& decoded, const Network& network,
                        Output& console) {
  ReportTexts texts;
  Output reportOut(texts.report);
  Output communityOut(texts.community);
  writeHeader(reportOut, network, outcome);
  writeCommunities(reportOut, communityOut, outcome.best, decoded, network, console);
  // The writers may still hold buffered text, so they are flushed before the strings are handed
  // back.
  reportOut.flush();
  communityOut.flush();
  return texts;
}

}  // namespace varnok
