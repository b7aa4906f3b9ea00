#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::tools {

enum class Delimiter { kDetect, kTab, kWhitespace, kComma, kSemicolon };
enum class HeaderChoice { kDetect, kPresent, kAbsent };

// The two end names of one data line, and where it stands (1-based).
struct NamedEdge {
  std::string_view source;
  std::string_view target;
  std::size_t line = 0;
};

// What the lines of an edge list held besides its edges.
struct EdgeListCounts {
  std::size_t lines = 0;
  std::size_t blankLines = 0;
  std::size_t commentLines = 0;
  std::string firstDataLine;  // as written, for messages
  std::size_t firstDataLineNumber = 0;
  std::size_t linesWithMoreColumns = 0;      // data lines with columns beyond the two ends (left out)
  std::size_t firstLineWithMoreColumns = 0;  // the first of them
  std::optional<std::string> header;         // the header line, when one was skipped
  Delimiter delimiter = Delimiter::kDetect;  // the one the columns were split by
  bool delimiterDetected = false;            // found in the lines rather than given
  // When detected: the first of TAB, comma, semicolon that the first data
  // line holds, if it was not taken (it split the lines unlike); else kDetect.
  Delimiter delimiterPassedOver = Delimiter::kDetect;
};

// How a delimiter is named in messages: "TABs", "commas", "white space".
const char* delimiterName(Delimiter delimiter);

// Splits an edge list as people keep them into the names of its ends, a run
// of lines at a time: lines of two or more columns (further columns
// ignored); blank lines and lines starting with "#", "%" or "//" skipped;
// CRLF line ends accepted; fields may be quoted with double quotes. The
// delimiter, when not given, is the first of TAB, comma, semicolon and runs
// of white space that splits each of the first data lines (up to 20) into
// the same number of columns, two, or three with a number (a weight) after
// the names: so a space-separated file whose names hold commas
// ("SURNAME,_I") is split at the spaces. When none does, it is the first
// of TAB, comma, semicolon found outside quotes in the first data line,
// else runs of white space. The first lines wait, unsplit, until 20 data
// lines or the end are seen. A first
// data line that names columns (source/target and the like, or names above
// lines of integers) is skipped unless `header` decides, so that line is
// held back until the next data line is known.
//
// A line with fewer than two names, or a name holding a TAB, throws an
// InputError naming `name` and the line. Linear in the lines.
class EdgeListSplitter {
 public:
  EdgeListSplitter(std::string name, Delimiter delimiter, HeaderChoice header);
  // Appends the data lines of `lines` (whole lines, each ended by a line
  // feed but perhaps the input's last) to `edges`. The names point into
  // `lines` or into the splitter, and last until the next call.
  void split(std::string_view lines, std::vector<NamedEdge>& edges);
  // At the end of the input: appends a first data line still held back.
  void finish(std::vector<NamedEdge>& edges);
  const EdgeListCounts& counts() const { return counts_; }

 private:
  void splitLines(std::string_view lines, std::vector<NamedEdge>& edges);
  void splitSampled(std::vector<NamedEdge>& edges);
  void addDataLine(std::string_view line, std::string_view source, std::string_view target, bool moreColumns,
                   std::vector<NamedEdge>& edges);
  void decideHeader(const NamedEdge* second, std::vector<NamedEdge>& edges);

  std::string name_;
  Delimiter delimiter_;
  std::string sampled_;  // the first lines, held until the delimiter is chosen
  HeaderChoice header_;
  EdgeListCounts counts_;
  bool headerDecided_;
  bool holding_ = false;  // the first data line waits for the header decision
  std::string heldSource_, heldTarget_;
  std::size_t heldLine_ = 0;
  // Names that had to be rewritten (quoted, with doubled quotes inside); the
  // other names point into the lines themselves.
  std::deque<std::string> rewrittenNames_;
};

// True for a name that is a decimal integer (optional sign, digits only)
// that fits in 64 bits; `value` then holds it.
bool parseIntegerName(std::string_view name, long long& value);

}  // namespace varnok::tools
