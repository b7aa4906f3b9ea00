#include "driver/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/fatal_error.h"
#include "common/output.h"
#include "fitness/q_value.h"

namespace varnok {

namespace {

// A file opened for writing that is closed, and checked, exactly once.
class ReportFile {
 public:
  explicit ReportFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w+")) {}
  ~ReportFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  void close() {
    const bool failed = std::ferror(file_) != 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (failed || closed != 0) throw FatalError("cannot write " + path_ + ": " + std::strerror(errno));
  }

 private:
  std::string path_;
  std::FILE* file_;
};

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

// Every decoding of the best individual gives the same communities and the
// same trace, so it is decoded once and its trace written again wherever the
// report decodes it again.
class RepeatedDecoding {
 public:
  RepeatedDecoding(Evaluator& evaluator, const Individual& individual) {
    {
      ConsoleCapture capture;
      communities_ = &evaluator.decodeCommunities(individual);
      trace_ = capture.text();
    }
    decodeAgain();
  }
  const CommunityList& communities() const { return *communities_; }
  void decodeAgain() const { console().write(trace_); }

 private:
  const CommunityList* communities_ = nullptr;
  std::string trace_;
};

// Whether the community is a pair of nodes that both also lie in some
// community of other than two nodes. Each node examined costs a decoding.
bool isRedundantPair(const RepeatedDecoding& decoding, int community, const std::vector<char>& covered) {
  const CommunityList& communities = decoding.communities();
  if (communities.nodeCount(community) != 2) return false;
  for (int v : communities.nodeIds(community)) {
    decoding.decodeAgain();
    if (!covered[v]) return false;
  }
  return true;
}

void writeCommunities(Output& report, Output& communityFile, const Individual& best, Evaluator& evaluator) {
  const Network& network = evaluator.network();
  const RepeatedDecoding decoding(evaluator, best);
  const CommunityList& communities = decoding.communities();

  report.write("the gene is:\n");
  for (int gene : best.genes()) {
    report.writeInt(gene);
    report.write(' ');
  }
  report.write("\n there is ");
  report.writeInt(communities.size());
  report.write(" clusters :\n");

  // covered[v]: v lies in some community of other than two nodes.
  std::vector<char> covered(static_cast<std::size_t>(network.nodeCount()), 0);
  for (int c = 0; c < communities.size(); ++c) {
    if (communities.nodeCount(c) == 2) continue;
    for (int v : communities.nodeIds(c)) covered[v] = 1;
  }

  for (int c = 0; c < communities.size(); ++c) {
    if (isRedundantPair(decoding, c, covered)) continue;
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
    for (int v : communities.nodeIds(c)) {
      report.writeInt(v);
      report.write('-');
      communityFile.writeInt(v);
      communityFile.write('\t');
    }
    report.write('\n');
    communityFile.write('\n');
  }

  report.write("\n the evaluation value is ");
  report.writeFixed(best.getFitness());
  report.write(":\n");
  decoding.decodeAgain();
  report.write("\n q value is ");
  report.writeFixed(qValue(communities, network));
  report.write(":\n");
  report.write("each of the size of clusters is as followed(Node):\n");
  for (int c = 0; c < communities.size(); ++c) {
    report.writeInt(communities.nodeCount(c));
    report.write(' ');
  }
  report.write('\n');
}

}  // namespace

void writeReport(const SearchOutcome& outcome, Evaluator& evaluator, const std::string& reportPath,
                 const std::string& communityPath) {
  // Both are opened before either is tested.
  ReportFile report(reportPath);
  ReportFile communityFile(communityPath);
  if (!report.isOpen()) {
    console().write("Warning: Can not open the output file!\n");
    throw FatalError("");
  }
  if (!communityFile.isOpen()) {
    console().write("Warning: Can not open the community file!\n");
    throw FatalError("");
  }
  {
    Output reportOut(report.get());
    Output communityOut(communityFile.get());
    writeHeader(reportOut, evaluator.network(), outcome);
    writeCommunities(reportOut, communityOut, outcome.best, evaluator);
  }
  report.close();
  communityFile.close();
}

}  // namespace varnok
