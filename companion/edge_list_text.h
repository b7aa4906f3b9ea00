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

struct EdgeListText {
  std::vector<NamedEdge> edges;  // data lines in file order, the header left out
  std::size_t lines = 0;
  std::size_t blankLines = 0;
  std::size_t commentLines = 0;
  std::string firstDataLine;                 // as written, for messages
  std::size_t linesWithMoreColumns = 0;      // data lines with columns beyond the two ends (left out)
  std::size_t firstLineWithMoreColumns = 0;  // the first of them
  std::optional<std::string> header;         // the header line, when one was skipped
  // Names that had to be rewritten (quoted with doubled quotes inside); the
  // other names point into the content itself.
  std::deque<std::string> rewrittenNames;
};

// Splits an edge list as people keep them into the names of its ends: lines
// of two or more columns (further columns ignored); blank lines and lines
// starting with "#", "%" or "//" skipped; CRLF line ends and a leading UTF-8
// byte-order mark accepted; fields may be quoted with double quotes. The
// delimiter, when not given, is the first of TAB, comma, semicolon found in
// the first data line, else runs of white space. A first data line that
// names columns is recognised (see looksLikeHeader) unless `header` decides.
//
// The result points into `content`, which must outlive it. A line with fewer
// than two names, or a name holding a TAB, throws an InputError naming
// `name` and the line. Linear in the content.
EdgeListText splitEdgeList(std::string_view content, const std::string& name, Delimiter delimiter, HeaderChoice header);

// True for a name that is a decimal integer (optional sign, digits only)
// that fits in 64 bits; `value` then holds it.
bool parseIntegerName(std::string_view name, long long& value);

}  // namespace varnok::tools
