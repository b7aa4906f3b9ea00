/*
 * Turns edge list text, handed over in runs of whole lines, into pairs of node names with their
 * line numbers. While the delimiter is unknown, split only gathers text; once the sample is full,
 * or at finish, splitSampled chooses a delimiter and sends the gathered text through splitLines.
 * There a FieldSplitter cuts two names off each data line, and addDataLine holds the first pair
 * back until decideHeader knows whether it names columns. The edges hold views, so they must be
 * used before the next split, and finish must follow the last split or held lines are lost.
 */
#include "edge_list_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "common/input_text.h"
#include "tool_error.h"

namespace varnok::tools {

namespace {

// CR and LF are left out: the callers cut lines at LF and drop one trailing CR themselves.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A blank stands for any run of white space, not for the one character; the callers test for ' '
// to tell the two cases apart. kDetect gives it as well.
char separatorOf(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::kTab:
      return '\t';
    case Delimiter::kComma:
      return ',';
    case Delimiter::kSemicolon:
      return ';';
    default:
      return ' ';
  }
}

// The delimiter of a line, looking only outside double quotes: in
// "a<TAB>b","c" the TAB is part of a name and the comma separates.
Delimiter detectDelimiter(std::string_view line) {
  bool tab = false, comma = false, semicolon = false, quoted = false;
  for (const char c : line) {
    // A doubled quote inside a name flips the state twice and so leaves it as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    tab |= c == '\t';
    comma |= c == ',';
    semicolon |= c == ';';
  }
  // The order matters when a line holds several candidates: "a b,c" is taken as comma-separated.
  if (tab) return Delimiter::kTab;
  if (comma) return Delimiter::kComma;
  if (semicolon) return Delimiter::kSemicolon;
  return Delimiter::kWhitespace;
}

// The data lines (trimmed, CR dropped) among `lines`, up to `most`.
std::vector<std::string_view> dataLines(std::string_view lines, std::size_t most) {
  std::vector<std::string_view> found;
  for (std::size_t at = 0; at < lines.size() && found.size() < most;) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trimmed(line);
    // These tests have to agree with those in splitLines. An empty sample sends the text there
    // with kDetect still set, which works only because no line in it then counts as data.
    if (line.empty() || line[0] == '#' || line[0] == '%' || line.substr(0, 2) == "//") continue;
    found.push_back(line);
  }
  return found;
}

// The columns of a line split by `delimiter` outside double quotes, trimmed.
std::vector<std::string_view> roughColumns(std::string_view line, Delimiter delimiter) {
  const char separator = separatorOf(delimiter);
  std::vector<std::string_view> columns;
  bool quoted = false;
  std::size_t start = 0;
  // Running one step past the last character lets the same code push the last column: "a,b" pushes
  // "a" at 1 and "b" at 3. With a comma, "a,," gives three columns, two of them empty.
  for (std::size_t at = 0; at <= line.size(); ++at) {
    const bool end = at == line.size();
    if (!end && line[at] == '"') quoted = !quoted;
    if (!end && (quoted || (separator == ' ' ? !isSpace(line[at]) : line[at] != separator))) continue;
    const std::string_view column = trimmed(line.substr(start, at - start));
    // Runs of white space are one separator.
    if (separator != ' ' || !column.empty()) columns.push_back(column);
    start = at + 1;
  }
  return columns;
}

// The whole text must parse, so "1e5" is a number while "5x" and "+5" are not.
bool isNumber(std::string_view text) {
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && stop == text.data() + text.size();
}

// Whether `delimiter` splits every line into two names, or into two names
// and a number (the first line, which may name the columns, excepted).
bool splitsAlike(const std::vector<std::string_view>& lines, Delimiter delimiter) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string_view> columns = roughColumns(lines[k], delimiter);
    if (k == 0) count = columns.size();
    if (columns.size() != count || (count != 2 && count != 3)) return false;
    for (const std::string_view column : columns)
      if (column.empty()) return false;
    if (count == 3 && k > 0 && !isNumber(columns[2])) return false;
  }
  return !lines.empty();
}

// Serves both as the number of data lines that ends the gathering and as the most that are
// examined.
constexpr std::size_t kSampleLines = 20;

// Splits the first two fields off a data line.
class FieldSplitter {
 public:
  FieldSplitter(const std::string& fileName, std::deque<std::string>& rewritten)
      : fileName_(fileName), rewritten_(rewritten) {}

  // Returns how many of the two fields were found (0, 1 or 2).
  int split(std::string_view line, Delimiter delimiter, std::size_t lineNumber,
            std::array<std::string_view, 2>& fields) {
    lineNumber_ = lineNumber;
    const char separator = separatorOf(delimiter);
    std::size_t at = 0;
    for (int found = 0; found < 2; ++found) {
      if (delimiter == Delimiter::kWhitespace) {
        while (at < line.size() && isSpace(line[at])) ++at;
        if (at == line.size()) return found;
      } else if (found > 0) {
        if (at >= line.size()) return found;
        ++at;  // the separator that ended the previous field
      }
      fields[found] = field(line, at, separator);
    }
    // Anything after the second field is a further column (a weight, say).
    std::size_t rest = at < line.size() && separator != ' ' ? at + 1 : at;
    while (rest < line.size() && isSpace(line[rest])) ++rest;
    // In "a,b,2" the search starts after the second comma and finds the 2; in "a,b," it reaches
    // the end, so a trailing separator is no further column.
    moreColumns_ = rest < line.size();
    return 2;
  }
  // Whether the line split last had columns beyond the first two.
  bool moreColumns() const { return moreColumns_; }

 private:
  // Reads the field that starts at `at`; leaves `at` on the separator that
  // ends it (or the end of the line).
  std::string_view field(std::string_view line, std::size_t& at, char separator) {
    const auto isEnd = [&](char c) { return separator == ' ' ? isSpace(c) : c == separator; };
    // Skipping stops at a separator even when that is white space itself. With TABs, an empty
    // column therefore stays empty instead of taking the next column's name.
    std::size_t start = at;
    while (start < line.size() && isSpace(line[start]) && !isEnd(line[start])) ++start;
    if (start < line.size() && line[start] == '"') return quoted(line, start, at, isEnd);
    std::size_t end = start;
    while (end < line.size() && !isEnd(line[end])) ++end;
    at = end;
    return trimmed(line.substr(start, end - start));
  }

  // Reads a name whose opening quote is at `open`; a doubled quote stands for one quote in the
  // name. In "a""b" the quotes at 2 and 3 form a pair, the search goes on from 4, and the quote at
  // 5 closes the name a"b. Only white space may stand between the closing quote and the separator.
  template <typename IsEnd>
  std::string_view quoted(std::string_view line, std::size_t open, std::size_t& at, const IsEnd& isEnd) {
    std::size_t close = open + 1;
    bool doubled = false;
    while (true) {
      close = line.find('"', close);
      if (close == std::string_view::npos) throw error("a quoted name has no closing quote");
      if (close + 1 < line.size() && line[close + 1] == '"') {
        doubled = true;
        close += 2;
        continue;
      }
      break;
    }
    std::size_t after = close + 1;
    while (after < line.size() && isSpace(line[after]) && !isEnd(line[after])) ++after;
    if (after < line.size() && !isEnd(line[after])) throw error("text follows a quoted name in its column");
    at = after;
    std::string_view inside = line.substr(open + 1, close - open - 1);
    if (!doubled) return inside;
    // A name with doubled quotes differs from the bytes of the line, so it needs storage of its
    // own. A deque does not move its elements when it grows at the end, which keeps the views
    // returned earlier valid.
    std::string& name = rewritten_.emplace_back();
    for (std::size_t i = 0; i < inside.size(); ++i) {
      name.push_back(inside[i]);
      // Each quote met here is the first of a pair, since a lone one would have closed the name;
      // its twin is skipped.
      if (inside[i] == '"') ++i;
    }
    return name;
  }

  InputError error(const std::string& what) const {
    return InputError(fileName_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  const std::string& fileName_;
  std::deque<std::string>& rewritten_;
  std::size_t lineNumber_ = 0;
  bool moreColumns_ = false;
};

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Column names that edge lists commonly start with.
bool namesColumns(std::string_view first, std::string_view second) {
  static constexpr std::array<std::string_view, 14> kFirst = {"source", "src",       "from",      "node1", "node_1",
                                                              "node 1", "u",         "i",         "id1",   "head",
                                                              "start",  "from_node", "source_id", "sender"};
  static constexpr std::array<std::string_view, 16> kSecond = {
      "target", "tgt", "dst", "dest", "destination", "to",  "node2",   "node_2",
      "node 2", "v",   "j",   "id2",  "tail",        "end", "to_node", "target_id"};
  // Both names must match, so an edge from "u" to "x" is not a header on this ground.
  const std::string a = lowered(first);
  const std::string b = lowered(second);
  return std::find(kFirst.begin(), kFirst.end(), a) != kFirst.end() &&
         (std::find(kSecond.begin(), kSecond.end(), b) != kSecond.end() || b == "receiver");
}

bool bothIntegers(const NamedEdge& edge) {
  long long ignored;
  return parseIntegerName(edge.source, ignored) && parseIntegerName(edge.target, ignored);
}

}  // namespace

// Accepts a name only if all of it is an integer that fits a long long; "", "+", "-", "12a" and
// overflowing numbers give false. `value` is meaningful only on true. The plus is skipped by hand
// because from_chars does not take one.
bool parseIntegerName(std::string_view name, long long& value) {
  const char* begin = name.data();
  const char* end = begin + name.size();
  if (begin != end && *begin == '+') ++begin;
  if (begin == end || (*begin == '-' && begin + 1 == end)) return false;
  const auto [stop, error] = std::from_chars(begin, end, value);
  return error == std::errc() && stop == end;
}

// With kAbsent the header counts as decided from the start, so the first data line is never held
// back.
EdgeListSplitter::EdgeListSplitter(std::string name, Delimiter delimiter, HeaderChoice header)
    : name_(std::move(name)), delimiter_(delimiter), header_(header), headerDecided_(header == HeaderChoice::kAbsent) {}

const char* delimiterName(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::kTab:
      return "TABs";
    case Delimiter::kComma:
      return "commas";
    case Delimiter::kSemicolon:
      return "semicolons";
    default:
      return "white space";
  }
}

void EdgeListSplitter::split(std::string_view lines, std::vector<NamedEdge>& edges) {
  rewrittenNames_.clear();  // the names of the previous run have been used
  if (delimiter_ != Delimiter::kDetect) {
    // Edges from the call that settled the delimiter point into this text, so it can be dropped
    // only now.
    sampled_.clear();
    splitLines(lines, edges);
    return;
  }
  // No edge has been given out from this text yet, so the string may reallocate freely as it
  // grows.
  sampled_.append(lines);
  if (dataLines(sampled_, kSampleLines).size() == kSampleLines) splitSampled(edges);
}

// Ends the input: settles the delimiter when the sample never filled up, then the fate of a data
// line still held, which has no second line to be compared with. To be called once, after the last
// split.
void EdgeListSplitter::finish(std::vector<NamedEdge>& edges) {
  if (delimiter_ == Delimiter::kDetect) splitSampled(edges);
  decideHeader(nullptr, edges);
}

void EdgeListSplitter::splitSampled(std::vector<NamedEdge>& edges) {
  const std::vector<std::string_view> sample = dataLines(sampled_, kSampleLines);
  if (sample.empty()) {
    splitLines(sampled_, edges);  // blank and comment lines only: counted
    return;
  }
  // The first line's own delimiter is the fallback when no candidate splits the whole sample
  // alike. For "a,b c" followed by "d e" it is the comma, but that gives 2 columns and then 1;
  // white space gives 2 and 2 and is chosen, and the comma is recorded as passed over.
  const Delimiter first = detectDelimiter(sample[0]);
  delimiter_ = first;
  for (const Delimiter candidate : {Delimiter::kTab, Delimiter::kComma, Delimiter::kSemicolon, Delimiter::kWhitespace})
    if (splitsAlike(sample, candidate)) {
      delimiter_ = candidate;
      break;
    }
  counts_.delimiterDetected = true;
  if (delimiter_ != first) counts_.delimiterPassedOver = first;
  // The names point into the lines held, which stay until the next call.
  splitLines(sampled_, edges);
}

void EdgeListSplitter::splitLines(std::string_view lines, std::vector<NamedEdge>& edges) {
  counts_.delimiter = delimiter_;
  FieldSplitter splitter(name_, rewrittenNames_);
  std::array<std::string_view, 2> fields;
  std::size_t at = 0;
  while (at < lines.size()) {
    const char* newline = static_cast<const char*>(std::memchr(lines.data() + at, '\n', lines.size() - at));
    const std::size_t end = newline ? static_cast<std::size_t>(newline - lines.data()) : lines.size();
    std::string_view line = lines.substr(at, end - at);
    at = end + 1;
    // Counted across calls, so that messages and edges carry the line's number in the whole input.
    ++counts_.lines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view body = trimmed(line);
    if (body.empty()) {
      ++counts_.blankLines;
      continue;
    }
    if (body[0] == '#' || body[0] == '%' || body.substr(0, 2) == "//") {
      ++counts_.commentLines;
      continue;
    }
    // The untrimmed line is split: with TABs, trimming would remove a leading separator and
    // "<TAB>b<TAB>c" would pass as the edge b, c instead of failing on its empty first name.
    const int found = splitter.split(line, delimiter_, counts_.lines, fields);
    const auto where = [&] { return name_ + ":" + std::to_string(counts_.lines) + ": "; };
    if (found < 2 || fields[0].empty() || fields[1].empty()) {
      // A line without two names is accepted only as the first data line, and only when the caller
      // said that a header is present.
      if (counts_.firstDataLineNumber == 0 && !headerDecided_ && header_ == HeaderChoice::kPresent) {
        counts_.header = std::string(line);  // a header of one column
        headerDecided_ = true;
        continue;
      }
      throw InputError(where() + "expected two node names, found " +
                       (found == 0 || fields[0].empty() ? "none" : "one") + " in " + quotedExcerpt(line));
    }
    for (const std::string_view field : fields)
      if (field.find('\t') != std::string_view::npos)
        throw InputError(where() + "the node name " + quotedExcerpt(field) +
                         " holds a TAB, which the labels file cannot hold");
    addDataLine(line, fields[0], fields[1], splitter.moreColumns(), edges);
  }
}

// Passes an edge on, or holds it if it is the first and the header is undecided. The held names
// are copied, because the text behind the views may be gone when the next data line comes in a
// later call.
void EdgeListSplitter::addDataLine(std::string_view line, std::string_view source, std::string_view target,
                                   bool moreColumns, std::vector<NamedEdge>& edges) {
  if (moreColumns && counts_.linesWithMoreColumns++ == 0) counts_.firstLineWithMoreColumns = counts_.lines;
  const NamedEdge edge{source, target, counts_.lines};
  if (headerDecided_) {
    edges.push_back(edge);
  } else if (!holding_) {
    // Whether this line names columns is settled by the next data line.
    heldSource_ = std::string(source);
    heldTarget_ = std::string(target);
    heldLine_ = counts_.lines;
    holding_ = true;
  } else {
    // The held line is settled before this edge is added, which keeps the edges in input order.
    decideHeader(&edge, edges);
    edges.push_back(edge);
  }
  if (counts_.firstDataLineNumber == 0) {
    counts_.firstDataLine = std::string(line);
    counts_.firstDataLineNumber = counts_.lines;
  }
}

// Settles whether the held line is a header or an edge; does nothing if that is decided or no line
// is held. `second` is the next data line, or null at the end of the input.
void EdgeListSplitter::decideHeader(const NamedEdge* second, std::vector<NamedEdge>& edges) {
  if (headerDecided_ || !holding_) return;
  headerDecided_ = true;
  holding_ = false;
  // The edge points into the held strings, which are not written again once headerDecided_ is set.
  const NamedEdge first{heldSource_, heldTarget_, heldLine_};
  const bool secondIsNumeric = second != nullptr && bothIntegers(*second);
  // Without a stated header, two integers are always an edge. Otherwise "geneA geneB" is a header
  // if "3 4" follows and an edge if "geneC geneD" does, while "source target" is a header either
  // way.
  if (header_ == HeaderChoice::kPresent ||
      (!bothIntegers(first) && (secondIsNumeric || namesColumns(first.source, first.target)))) {
    counts_.header = counts_.firstDataLine;
  } else {
    edges.push_back(first);
  }
}

}  // namespace varnok::tools
