#include "prepare.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <numeric>

#include "arguments.h"
#include "commands.h"
#include "input_source.h"
#include "name_table.h"
#include "network/edge_list_reader.h"
#include "output_files.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kPrepareHelp =
    "usage: varnok-tools prepare IN -o OUT [--header | --no-header] [--delimiter D]\n"
    "                            [--keep-duplicates]\n"
    "\n"
    "Turns an edge list as people keep them into varnok's network format (node ids\n"
    "0..N-1, one TAB-separated pair per line) and writes OUT and OUT.labels (id,\n"
    "TAB, original name, one node per line). IN may be gzipped; - reads standard\n"
    "input.\n"
    "\n"
    "Read: the first two columns of each line (more columns, such as weights, are\n"
    "ignored), separated by TABs, commas, semicolons or spaces (the first of these\n"
    "found in the first data line, or --delimiter tab|comma|semicolon|space); names\n"
    "in double quotes; CRLF line ends; a UTF-8 byte-order mark. Skipped: blank\n"
    "lines, lines starting with #, % or //, and a first line of column names\n"
    "(recognised when the lines after it hold integers, or by names such as\n"
    "source/target and from/to; --header and --no-header decide it instead).\n"
    "\n"
    "Numbered: when every name is an integer, ids follow their numeric order (so a\n"
    "file already in varnok's format comes out unchanged); otherwise ids follow the\n"
    "order in which names first appear. Self-loops are dropped (with a node that\n"
    "has no other edge) and repeated edges, in either direction, are merged into\n"
    "the first, since varnok would count every copy as an edge of its own;\n"
    "--keep-duplicates keeps them. A summary goes to standard error.\n";

namespace {

// New ids by name number: the rank of each name's value among the distinct
// values, so "7" and "007" are one node. Returns false if some name is not an
// integer.
bool rankIntegerNames(const NameTable& table, std::vector<int>& newId, std::vector<std::string_view>& names) {
  const int count = table.size();
  std::vector<long long> values(count);
  for (int number = 0; number < count; ++number)
    if (!parseIntegerName(table.name(number), values[number])) return false;
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return values[a] != values[b] ? values[a] < values[b] : a < b; });
  newId.assign(count, 0);
  names.clear();
  for (int k = 0; k < count; ++k) {
    if (k == 0 || values[order[k]] != values[order[k - 1]]) names.push_back(table.name(order[k]));
    newId[order[k]] = static_cast<int>(names.size()) - 1;
  }
  return true;
}

// The node pairs already written, as one 64-bit key each (smaller id high).
class PairSet {
 public:
  explicit PairSet(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, kEmpty);
  }
  bool insert(int a, int b) {
    const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::uint32_t(std::max(a, b));
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
    while (slots_[slot] != kEmpty) {
      if (slots_[slot] == key) return false;
      slot = (slot + 1) & mask;
    }
    slots_[slot] = key;
    return true;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::vector<std::uint64_t> slots_;
};

void appendNumber(std::string& text, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

}  // namespace

PreparedEdgeList numberEdgeList(const EdgeListText& text, bool keepDuplicates) {
  PreparedEdgeList prepared;
  prepared.edgesRead = text.edges.size();
  NameTable table;
  std::vector<std::pair<int, int>> numbered;
  numbered.reserve(text.edges.size());
  // Names are hashed a few edges ahead and their slots prefetched, which
  // halves the time of this loop on inputs larger than the cache.
  constexpr std::size_t kAhead = 8;
  const std::size_t edges = text.edges.size();
  std::vector<std::uint64_t> hashes(2 * std::min(edges, kAhead));
  const auto hashAhead = [&](std::size_t k) {
    std::uint64_t* slot = &hashes[2 * (k % kAhead)];
    slot[0] = NameTable::hashOf(text.edges[k].source);
    slot[1] = NameTable::hashOf(text.edges[k].target);
    table.prefetch(slot[0]);
    table.prefetch(slot[1]);
  };
  for (std::size_t k = 0; k < std::min(edges, kAhead); ++k) hashAhead(k);
  for (std::size_t k = 0; k < edges; ++k) {
    const std::uint64_t sourceHash = hashes[2 * (k % kAhead)];
    const std::uint64_t targetHash = hashes[2 * (k % kAhead) + 1];
    const int source = table.intern(text.edges[k].source, sourceHash);
    numbered.emplace_back(source, table.intern(text.edges[k].target, targetHash));
    if (k + kAhead < edges) hashAhead(k + kAhead);
  }
  std::vector<int> newId;
  prepared.integerNames = rankIntegerNames(table, newId, prepared.names);
  if (!prepared.integerNames) {
    prepared.names.clear();
    for (int number = 0; number < table.size(); ++number) prepared.names.push_back(table.name(number));
  }
  PairSet written(keepDuplicates ? 0 : numbered.size());
  prepared.edges.reserve(numbered.size());
  for (auto [source, target] : numbered) {
    if (prepared.integerNames) {
      source = newId[source];
      target = newId[target];
    }
    if (source == target) {
      ++prepared.selfLoops;
    } else if (!keepDuplicates && !written.insert(source, target)) {
      ++prepared.repeatsMerged;
    } else {
      prepared.edges.emplace_back(source, target);
    }
  }
  // A node whose every line was a self-loop is left without edges; varnok
  // wants every id used, so such nodes are dropped and the rest close ranks.
  std::vector<char> used(prepared.names.size(), 0);
  for (auto [source, target] : prepared.edges) used[source] = used[target] = 1;
  if (std::find(used.begin(), used.end(), 0) != used.end()) {
    std::vector<int> compact(prepared.names.size(), -1);
    std::vector<std::string_view> kept;
    for (std::size_t id = 0; id < used.size(); ++id)
      if (used[id]) {
        compact[id] = static_cast<int>(kept.size());
        kept.push_back(prepared.names[id]);
      }
    for (auto& [source, target] : prepared.edges) {
      source = compact[source];
      target = compact[target];
    }
    prepared.names = std::move(kept);
  }
  return prepared;
}

std::string formatEdges(const PreparedEdgeList& prepared) {
  std::string text;
  text.reserve(prepared.edges.size() * 16);
  for (const auto& [source, target] : prepared.edges) {
    appendNumber(text, source);
    text.push_back('\t');
    appendNumber(text, target);
    text.push_back('\n');
  }
  return text;
}

std::string formatLabels(const PreparedEdgeList& prepared) {
  std::string text;
  std::size_t bytes = 0;
  for (const std::string_view name : prepared.names) bytes += name.size() + 12;
  text.reserve(bytes);
  for (std::size_t id = 0; id < prepared.names.size(); ++id) {
    appendNumber(text, static_cast<long long>(id));
    text.push_back('\t');
    text.append(prepared.names[id]);
    text.push_back('\n');
  }
  return text;
}

namespace {

Delimiter parseDelimiter(const std::string& name) {
  if (name == "tab") return Delimiter::kTab;
  if (name == "space" || name == "whitespace") return Delimiter::kWhitespace;
  if (name == "comma") return Delimiter::kComma;
  if (name == "semicolon") return Delimiter::kSemicolon;
  throw UsageError("--delimiter takes tab, space, comma or semicolon, not '" + name + "'");
}

// A first line of two names that no other line uses may well name columns.
void warnOfPossibleHeader(const EdgeListText& text, HeaderChoice choice, const std::string& name) {
  if (text.header || choice != HeaderChoice::kDetect || text.edges.size() < 2) return;
  const NamedEdge& first = text.edges.front();
  long long ignored;
  if (parseIntegerName(first.source, ignored) || parseIntegerName(first.target, ignored)) return;
  for (std::size_t k = 1; k < text.edges.size(); ++k)
    for (const std::string_view end : {text.edges[k].source, text.edges[k].target})
      if (end == first.source || end == first.target) return;
  std::fprintf(stderr,
               "varnok-tools prepare: warning: %s:%zu: '%s' was read as an edge, though no other line names "
               "either node; if it names the columns, run again with --header\n",
               name.c_str(), first.line, text.firstDataLine.c_str());
}

void printSummary(const EdgeListText& text, const PreparedEdgeList& prepared, const std::string& output) {
  std::fprintf(stderr, "varnok-tools prepare: wrote %s and %s.labels\n", output.c_str(), output.c_str());
  const auto row = [](const char* what, std::size_t count) { std::fprintf(stderr, "  %-20s %zu\n", what, count); };
  row("lines read", text.lines);
  row("comment lines", text.commentLines);
  row("blank lines", text.blankLines);
  if (text.header) std::fprintf(stderr, "  %-20s %s\n", "header skipped", text.header->c_str());
  if (text.linesWithMoreColumns > 0) {
    // varnok reads no weights: say what was left out, so that nobody thinks it was used.
    std::fprintf(stderr, "  %-20s columns 3 and up (weights?) on %zu lines, the first line %zu\n", "not used",
                 text.linesWithMoreColumns, text.firstLineWithMoreColumns);
  }
  row("edges read", prepared.edgesRead);
  row("self-loops dropped", prepared.selfLoops);
  row("repeats merged", prepared.repeatsMerged);
  row("edges written", prepared.edges.size());
  row("nodes", prepared.names.size());
  std::fprintf(
      stderr, "  %-20s %s\n", "node ids",
      prepared.integerNames ? "in ascending order of the integer names" : "in order of first appearance of the names");
}

}  // namespace

int runPrepare(const std::vector<std::string>& words) {
  const Arguments arguments(words, {.valued = {"-o", "--output", "--delimiter"},
                                    .flags = {"--header", "--no-header", "--keep-duplicates"},
                                    .aliases = {{"-o", "--output"}}});
  arguments.expectPositional(1, "the input edge list (IN, or - for standard input)");
  const std::string output = arguments.required("--output");
  if (output == "-") throw UsageError("-o needs a file name: the labels are written beside it");
  if (arguments.has("--header") && arguments.has("--no-header"))
    throw UsageError("--header and --no-header exclude each other");
  PrepareOptions options;
  if (const auto delimiter = arguments.value("--delimiter")) options.delimiter = parseDelimiter(*delimiter);
  if (arguments.has("--header")) options.header = HeaderChoice::kPresent;
  if (arguments.has("--no-header")) options.header = HeaderChoice::kAbsent;
  options.keepDuplicates = arguments.has("--keep-duplicates");

  const std::string& input = arguments.positional()[0];
  const std::string content = readInput(input, "edge list");
  const EdgeListText text = splitEdgeList(content, displayName(input), options.delimiter, options.header);
  const PreparedEdgeList prepared = numberEdgeList(text, options.keepDuplicates);
  warnOfPossibleHeader(text, options.header, displayName(input));
  if (prepared.edges.empty())
    throw InputError(displayName(input) + ": no edges found (" + std::to_string(text.lines) + " lines read)");
  if (prepared.edges.size() > kLargestEdgeCount)
    throw InputError(displayName(input) + ": " + std::to_string(prepared.edges.size()) + " edges, more than the " +
                     std::to_string(kLargestEdgeCount) + " that varnok can hold");
  writeOutputFiles({{output, formatEdges(prepared)}, {output + ".labels", formatLabels(prepared)}});
  printSummary(text, prepared, output);
  return 0;
}

}  // namespace varnok::tools
