#include "prepare.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <utility>

#include "arguments.h"
#include "commands.h"
#include "common/input_text.h"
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
    "that splits the first 20 data lines alike into two names, or two and a\n"
    "number; else the first found in the first data line; or --delimiter\n"
    "tab|comma|semicolon|space: the summary says which); names\n"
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

// The distinct node pairs among the edges kept so far, each by its index
// in the kept edges and 32 bits of its hash, which place it and let a lookup
// or a rehash read the edges only on a likely match: 8 bytes a slot, little
// more than the edges themselves. A pair is the same in either direction.
class PairSet {
 public:
  explicit PairSet(const std::vector<std::pair<int, int>>& edges) : edges_(edges), slots_(16) {}
  // The index of the kept edge with ends a and b, or kAbsent after taking
  // `index` as the edge that has them.
  std::uint32_t findOrInsert(int a, int b, std::uint32_t index) {
    const std::pair<int, int> key = std::minmax(a, b);
    const std::uint32_t tag = tagOf(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = tag & mask;; slot = (slot + 1) & mask) {
      Slot& entry = slots_[slot];
      if (entry.index == kAbsent) {
        entry = {index, tag};
        if (2 * ++count_ > slots_.size()) grow();
        return kAbsent;
      }
      if (entry.tag == tag && ends(entry.index) == key) return entry.index;
    }
  }
  // Brings the slot of the pair a, b into the cache ahead of its lookup.
  void prefetch(int a, int b) const { __builtin_prefetch(&slots_[tagOf(std::minmax(a, b)) & (slots_.size() - 1)]); }
  static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};

 private:
  struct Slot {
    std::uint32_t index = kAbsent;
    std::uint32_t tag = 0;
  };
  static std::uint32_t tagOf(std::pair<int, int> key) {
    const std::uint64_t packed = (std::uint64_t(std::uint32_t(key.first)) << 32) | std::uint32_t(key.second);
    return static_cast<std::uint32_t>(((packed ^ (packed >> 29)) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::pair<int, int> ends(std::uint32_t index) const { return std::minmax(edges_[index].first, edges_[index].second); }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& entry : old) {
      if (entry.index == kAbsent) continue;
      std::size_t slot = entry.tag & mask;
      while (slots_[slot].index != kAbsent) slot = (slot + 1) & mask;
      slots_[slot] = entry;
    }
  }

  const std::vector<std::pair<int, int>>& edges_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

void appendNumber(std::string& text, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// Numbers the edges of an input as they come. Repeats are merged at once by
// the names' first-appearance numbers; when every name turns out to be an
// integer, the ids change and names such as "7" and "007" become one node,
// so finish() merges once more and counts each line as before.
class EdgeNumbering {
 public:
  explicit EdgeNumbering(bool keepDuplicates) : keepDuplicates_(keepDuplicates), written_(kept_) {
    list_.table = std::make_unique<NameTable>();
  }

  void add(const std::vector<NamedEdge>& edges) {
    NameTable& table = *list_.table;
    // Names are hashed a few edges ahead and their slots prefetched, which
    // halves the time of this loop on networks larger than the cache.
    constexpr std::size_t kAhead = 8;
    const std::size_t count = edges.size();
    numbered_.resize(count);
    std::uint64_t hashes[2 * kAhead];
    const auto hashAhead = [&](std::size_t k) {
      std::uint64_t* slot = &hashes[2 * (k % kAhead)];
      slot[0] = NameTable::hashOf(edges[k].source);
      slot[1] = NameTable::hashOf(edges[k].target);
      table.prefetch(slot[0]);
      table.prefetch(slot[1]);
    };
    for (std::size_t k = 0; k < std::min(count, kAhead); ++k) hashAhead(k);
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t sourceHash = hashes[2 * (k % kAhead)];
      const std::uint64_t targetHash = hashes[2 * (k % kAhead) + 1];
      const int source = table.intern(edges[k].source, sourceHash);
      numbered_[k] = {source, table.intern(edges[k].target, targetHash)};
      if (k + kAhead < count) hashAhead(k + kAhead);
    }
    // The same for the pair set's slots.
    for (std::size_t k = 0; k < count; ++k) {
      if (!keepDuplicates_ && k + kAhead < count)
        written_.prefetch(numbered_[k + kAhead].first, numbered_[k + kAhead].second);
      addPair(numbered_[k].first, numbered_[k].second);
    }
  }

  std::size_t keptCount() const { return kept_.size(); }

  PreparedEdgeList finish() {
    std::vector<int> newId;
    list_.integerNames = rankIntegerNames(*list_.table, newId, list_.names);
    if (!list_.integerNames) {
      list_.names.clear();
      for (int number = 0; number < list_.table->size(); ++number) list_.names.push_back(list_.table->name(number));
    }
    if (list_.integerNames) {
      mergeUnderNewIds(newId);
    } else {
      for (const std::uint32_t count : repeats_) list_.repeatsMerged += count;
      list_.edges = std::move(kept_);
    }
    dropNodesWithoutEdges();
    return std::move(list_);
  }

 private:
  void addPair(int source, int target) {
    if (list_.edgesRead++ == 0) {
      list_.firstLineLargestNumber = std::max(source, target);
    } else if (std::min(source, target) <= list_.firstLineLargestNumber) {
      list_.firstNamesRecur = true;
    }
    if (source == target) {
      ++list_.selfLoops;
      return;
    }
    if (!keepDuplicates_) {
      const std::uint32_t earlier = written_.findOrInsert(source, target, static_cast<std::uint32_t>(kept_.size()));
      if (earlier != PairSet::kAbsent) {
        ++repeats_[earlier];
        return;
      }
    }
    kept_.emplace_back(source, target);
    repeats_.push_back(0);
  }

  void mergeUnderNewIds(const std::vector<int>& newId) {
    std::vector<std::pair<int, int>>& edges = list_.edges;
    edges.reserve(kept_.size());
    PairSet written(edges);
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      if (!keepDuplicates_ && k + kAhead < kept_.size())
        written.prefetch(newId[kept_[k + kAhead].first], newId[kept_[k + kAhead].second]);
      const int source = newId[kept_[k].first];
      const int target = newId[kept_[k].second];
      const std::size_t lines = 1 + repeats_[k];
      if (source == target) {
        list_.selfLoops += lines;
      } else if (!keepDuplicates_ &&
                 written.findOrInsert(source, target, static_cast<std::uint32_t>(edges.size())) != PairSet::kAbsent) {
        list_.repeatsMerged += lines;
      } else {
        edges.emplace_back(source, target);
        list_.repeatsMerged += lines - 1;
      }
    }
  }

  // A node whose every line was a self-loop is left without edges; varnok
  // wants every id used, so such nodes are dropped and the rest close ranks.
  void dropNodesWithoutEdges() {
    std::vector<char> used(list_.names.size(), 0);
    for (auto [source, target] : list_.edges) used[source] = used[target] = 1;
    if (std::find(used.begin(), used.end(), 0) == used.end()) return;
    std::vector<int> compact(list_.names.size(), -1);
    std::vector<std::string_view> kept;
    for (std::size_t id = 0; id < used.size(); ++id)
      if (used[id]) {
        compact[id] = static_cast<int>(kept.size());
        kept.push_back(list_.names[id]);
      }
    for (auto& [source, target] : list_.edges) {
      source = compact[source];
      target = compact[target];
    }
    list_.names = std::move(kept);
  }

  bool keepDuplicates_;
  PreparedEdgeList list_;
  std::vector<std::pair<int, int>> kept_;  // distinct pairs by first-appearance numbers, as first written
  std::vector<std::uint32_t> repeats_;     // by kept edge: later lines merged into it
  PairSet written_;
  std::vector<std::pair<int, int>> numbered_;  // the run of edges being added, by first-appearance numbers
};

}  // namespace

PreparedInput prepareEdgeList(const std::function<bool(std::string_view&)>& nextLines, const std::string& name,
                              const PrepareOptions& options) {
  EdgeListSplitter splitter(name, options.delimiter, options.header);
  EdgeNumbering numbering(options.keepDuplicates);
  std::vector<NamedEdge> edges;
  for (std::string_view lines; nextLines(lines);) {
    edges.clear();
    splitter.split(lines, edges);
    numbering.add(edges);
    // Checked as the edges come, since holding many more would take far more memory.
    if (numbering.keptCount() > kLargestEdgeCount)
      throw InputError(name + ": more than the " + std::to_string(kLargestEdgeCount) +
                       " distinct edges that varnok can hold");
  }
  edges.clear();
  splitter.finish(edges);
  numbering.add(edges);
  return {splitter.counts(), numbering.finish()};
}

PreparedInput prepareEdgeList(std::string_view content, const std::string& name, const PrepareOptions& options) {
  content = withoutByteOrderMark(content);
  bool given = false;
  return prepareEdgeList(
      [&](std::string_view& lines) {
        if (given || content.empty()) return false;
        given = true;
        lines = content;
        return true;
      },
      name, options);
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
  throw UsageError("--delimiter takes tab, space, comma or semicolon, not '" + escapedText(name) + "'");
}

// A first line of two names that no other line uses may well name columns.
void warnOfPossibleHeader(const PreparedInput& input, HeaderChoice choice, const std::string& name) {
  const EdgeListCounts& text = input.counts;
  if (text.header || choice != HeaderChoice::kDetect || input.list.edgesRead < 2 || input.list.firstNamesRecur) return;
  // The first line's names were numbered first.
  const NameTable& table = *input.list.table;
  long long ignored;
  for (int number = 0; number <= input.list.firstLineLargestNumber; ++number)
    if (parseIntegerName(table.name(number), ignored)) return;
  std::fprintf(stderr,
               "varnok-tools prepare: warning: %s:%zu: '%s' was read as an edge, though no other line names "
               "either node; if it names the columns, run again with --header\n",
               name.c_str(), text.firstDataLineNumber, escapedText(text.firstDataLine).c_str());
}

void printSummary(const EdgeListCounts& text, const PreparedEdgeList& prepared, const std::string& output) {
  const std::string shown = escapedPath(output);
  std::fprintf(stderr, "varnok-tools prepare: wrote %s and %s.labels\n", shown.c_str(), shown.c_str());
  const auto row = [](const char* what, std::size_t count) { std::fprintf(stderr, "  %-20s %zu\n", what, count); };
  row("lines read", text.lines);
  row("comment lines", text.commentLines);
  row("blank lines", text.blankLines);
  // Which delimiter split the columns, and why when it is not the obvious one.
  std::string why = text.delimiterDetected ? "" : " (--delimiter)";
  if (text.delimiterPassedOver != Delimiter::kDetect)
    why = std::string(" (") + delimiterName(text.delimiterPassedOver) +
          " split the first lines unlike: they are part of the names)";
  std::fprintf(stderr, "  %-20s %s%s\n", "columns split by", delimiterName(text.delimiter), why.c_str());
  if (text.header) std::fprintf(stderr, "  %-20s %s\n", "header skipped", escapedText(*text.header).c_str());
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

const Arguments::Options kPrepareOptions = {.valued = {"-o", "--output", "--delimiter"},
                                            .flags = {"--header", "--no-header", "--keep-duplicates"},
                                            .aliases = {{"-o", "--output"}}};

int runPrepare(const std::vector<std::string>& words) {
  const Arguments arguments(words, kPrepareOptions);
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
  InputStream stream(input, "edge list");
  const PreparedInput prepared =
      prepareEdgeList([&](std::string_view& lines) { return stream.nextLines(lines); }, displayName(input), options);
  warnOfPossibleHeader(prepared, options.header, displayName(input));
  if (prepared.list.edges.empty())
    throw InputError(displayName(input) + ": no edges found (" + std::to_string(prepared.counts.lines) +
                     " lines read)");
  writeOutputFiles({{output, formatEdges(prepared.list)}, {output + ".labels", formatLabels(prepared.list)}});
  printSummary(prepared.counts, prepared.list, output);
  return 0;
}

}  // namespace varnok::tools
