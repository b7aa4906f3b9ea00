/*
 * Turns edge-list text into a built Network in stages that either succeed or throw: a check that
 * the content is text, a parser that takes one edge from each line, and a check that the node ids
 * have no gaps. Since a line gives exactly one edge, edge id i comes from line i + 1, and the gap
 * check relies on that to name a line. EdgeListReader chooses between standard input and a file,
 * then runs the same load for both.
 */
#include "network/edge_list_reader.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/lenient_number.h"
#include "common/output.h"
#include "common/read_file.h"

namespace varnok {

namespace {

// Unlike std::isspace this ignores the locale and is defined for negative char values, which bytes
// of UTF-8 text can have.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

[[noreturn]] void reject(const std::string& path, long long line, const std::string& problem) {
  throw FatalError(escapedPath(path) + ":" + std::to_string(line) + ": " + problem);
}

// White-space-only lines at the very end of a file are not edges.
std::size_t endOfLastEdgeLine(std::string_view content) {
  std::size_t last = content.size();
  while (last > 0 && isBlank(content[last - 1])) --last;
  if (last == 0) return 0;
  // Searching from the last non-blank character keeps the blanks on that character's own line: in
  // "0\t1 \n\n" last is 3 and the result is 4, the first newline.
  const std::size_t lineEnd = content.find('\n', last);
  return lineEnd == std::string_view::npos ? content.size() : lineEnd;
}

int readNodeId(std::string_view field, const std::string& path, long long line) {
  const std::optional<int> id = parseLenientInt(field);
  if (!id) reject(path, line, "node id " + quotedExcerpt(field) + " does not fit a 32-bit integer");
  if (*id < 0) reject(path, line, "negative node id " + std::to_string(*id));
  return *id;
}

// A column after the target id: a TAB followed by something other than blanks.
bool hasMoreColumns(std::string_view text, std::size_t afterTarget) {
  const std::size_t tab = text.find('\t', afterTarget);
  if (tab == std::string_view::npos) return false;
  // Blanks alone after the TAB are no column, so "0\t1\t" gives false, while "0\t1\t\t5" gives
  // true because the scan runs past the second TAB.
  for (std::size_t at = tab + 1; at < text.size(); ++at)
    if (!isBlank(text[at])) return true;
  return false;
}

std::vector<EdgeEnds> parseEdgeLines(std::string_view content, const std::string& path, std::size_t edgeLimit,
                                     EdgeListFacts& facts) {
  std::vector<EdgeEnds> edges;
  const std::size_t end = endOfLastEdgeLine(content);
  std::size_t start = 0;
  long long line = 0;
  while (start < end) {
    std::size_t lineEnd = content.find('\n', start);
    if (lineEnd == std::string_view::npos || lineEnd > end) lineEnd = end;
    std::string_view text = content.substr(start, lineEnd - start);
    start = lineEnd + 1;
    ++line;
    // Tested before the line is parsed: a file with exactly edgeLimit edges passes, and the next
    // line is refused whatever it holds.
    if (edges.size() == edgeLimit) {
      reject(path, line,
             "the network has more than " + std::to_string(edgeLimit) + " edges, the most that varnok can hold");
    }
    // Takes off the CR of a CRLF line end, so that a blank line in such a file is reported as
    // empty and not as lacking a TAB.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);

    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos) {
      reject(
          path, line,
          text.empty() ? "empty line (expected two node ids separated by a TAB)" : "no TAB between the two node ids");
    }
    // The count goes up only when the left side holds, and the old value 0 marks the first such
    // line, so later ones leave firstLineWithMoreColumns alone.
    if (hasMoreColumns(text, tab + 1) && facts.linesWithMoreColumns++ == 0) facts.firstLineWithMoreColumns = line;
    const int source = readNodeId(text.substr(0, tab), path, line);
    const int target = readNodeId(text.substr(tab + 1), path, line);
    if (source == target) reject(path, line, "the line joins node " + std::to_string(source) + " to itself");
    edges.push_back({source, target});
  }
  return edges;
}

// The node ids must be exactly 0..N-1. At most 2E ids are distinct, so a
// bitmap of 2E + 1 entries finds the smallest missing one.
int checkNodeIds(const std::vector<EdgeEnds>& edges, const std::string& path) {
  std::vector<bool> seen(2 * edges.size() + 1, false);
  int largest = -1;
  std::size_t largestAt = 0;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    for (int id : {edges[e].source, edges[e].target}) {
      // An id beyond the bitmap is not marked, but it still counts for largest. One edge joining 0
      // and 7 has a bitmap of 3 entries: 0 is marked, largest is 7, and the loop below stops at
      // the missing 1.
      if (static_cast<std::size_t>(id) < seen.size()) seen[id] = true;
      if (id > largest) {
        largest = id;
        largestAt = e;
      }
    }
  }
  // This never reads past the bitmap, even when largest lies beyond it: 2E ids cannot set all 2E +
  // 1 entries, so an unset one is met first.
  for (int id = 0; id <= largest; ++id) {
    if (!seen[id]) {
      reject(path, static_cast<long long>(largestAt) + 1,
             "node id " + std::to_string(largest) + " is used but node id " + std::to_string(id) +
                 " never occurs (node ids must run from 0 to N-1 without gaps)");
    }
  }
  // Without edges largest is still -1, which gives 0 nodes: an empty file loads as an empty
  // network.
  return largest + 1;
}

// A compressed or binary file read as text gives misleading line errors
// (node 0 joined to itself), so say what it is instead.
void refuseWhatIsNoText(std::string_view content, const std::string& path) {
  constexpr std::string_view kGzipMagic = "\x1f\x8b";
  // Comes before the NUL scan, since gzip data usually holds NUL bytes too and would then get the
  // vaguer message.
  if (content.substr(0, 2) == kGzipMagic) {
    throw FatalError(escapedPath(path) +
                     ": the file is gzip-compressed; decompress it (gunzip), or convert it with varnok-tools prepare, "
                     "which reads gzip");
  }
  const std::size_t nul = content.find('\0');
  if (nul == std::string_view::npos) return;
  const long long line =
      1 + static_cast<long long>(std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
  reject(path, line,
         "a NUL byte: the file is not plain text (UTF-16, or a binary file?); save it as ASCII or UTF-8 text, "
         "as varnok-tools prepare writes it");
}

}  // namespace

void loadEdgeList(std::string_view content, const std::string& path, Network& network, std::size_t edgeLimit,
                  EdgeListFacts* facts) {
  refuseWhatIsNoText(content, path);
  EdgeListFacts noticed;
  const std::vector<EdgeEnds> edges = parseEdgeLines(withoutByteOrderMark(content), path, edgeLimit, noticed);
  const int nodeCount = checkNodeIds(edges, path);
  network.build(nodeCount, edges);
  // Reached only after a complete load, so a throw leaves the caller's facts as they were.
  if (facts != nullptr) *facts = noticed;
}

EdgeListReader::EdgeListReader(Network& network, const std::string& path, Output& out) {
  if (path == "-") {
    fileFound_ = true;
    loadEdgeList(readWholeFile(path, "network"), "standard input", network, kLargestEdgeCount, &facts_);
    out.write("finish reading txt\n");
    return;
  }
  std::error_code error;
  // This overload returns false for a failed lookup as well as for a missing file, but sets error
  // only for the former.
  if (!std::filesystem::exists(path, error)) {
    // A path that cannot even be looked up (a loop of symbolic links, a
    // folder on the way that may not be searched) is not a missing file.
    if (error) throw FatalError("cannot read network file " + escapedPath(path) + ": " + error.message());
    out.write("inputfile ");
    out.write(path);
    out.write(" does not exist!");
    return;
  }
  fileFound_ = true;
  loadEdgeList(readWholeFile(path, "network file"), path, network, kLargestEdgeCount, &facts_);
  out.write("finish reading txt\n");
}

}  // namespace varnok
