/*
 * Turns text with one community per line into lists of node numbers, taken from a NameTable that
 * the caller owns and may share between covers. Text in memory and files go through the same
 * CoverReader, which gathers communities over any number of addLines calls until finish hands them
 * over.
 */
#include "cover.h"

#include <utility>

#include "common/input_text.h"
#include "input_source.h"

namespace varnok::tools {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

namespace {

// Reads the communities of runs of whole lines, one run at a time.
class CoverReader {
 public:
  explicit CoverReader(NameTable& names) : names_(names) {}

  // Nothing is carried over between calls, so a line must not be split across two of them. The
  // last line may lack its newline.
  void addLines(std::string_view lines) {
    std::size_t at = 0;
    while (at < lines.size()) {
      std::size_t end = lines.find('\n', at);
      if (end == std::string_view::npos) end = lines.size();
      addLine(lines.substr(at, end - at));
      at = end + 1;
    }
  }

  Cover finish() { return std::move(cover_); }

 private:
  void addLine(std::string_view line) {
    // Fields of a tabbed line are trimmed of spaces only, so a carriage return left here would
    // stick to the last name.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && isSpace(line[first])) ++first;
    if (first < line.size() && line[first] == '#') return;
    // A TAB anywhere lets names contain spaces: "New York", TAB, "Paris" is two names, but "New
    // York" alone is also two.
    const bool tabbed = line.find('\t') != std::string_view::npos;
    std::vector<int> community;
    const int communityNumber = static_cast<int>(cover_.communities.size());
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t stop = start;
      if (tabbed) {
        stop = line.find('\t', start);
        if (stop == std::string_view::npos) stop = line.size();
      } else {
        while (start < line.size() && isSpace(line[start])) ++start;
        stop = start;
        while (stop < line.size() && !isSpace(line[stop])) ++stop;
      }
      std::string_view name = line.substr(start, stop - start);
      if (tabbed) {
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      }
      if (!name.empty()) {
        const int node = names_.intern(name);
        if (node >= static_cast<int>(lastLineOf_.size())) lastLineOf_.resize(node + 1, -1);
        // "a b a" gives a, b. Blank lines do not advance communityNumber, which is harmless
        // because they mark no node.
        if (lastLineOf_[node] != communityNumber) {
          lastLineOf_[node] = communityNumber;
          community.push_back(node);
        }
      }
      start = stop + 1;
    }
    if (community.empty()) {
      ++cover_.emptyLines;
    } else {
      cover_.communities.push_back(std::move(community));
    }
  }

  NameTable& names_;
  Cover cover_;
  std::vector<int> lastLineOf_;  // by node number: the community that last took it, to drop repeats
};

}  // namespace

Cover readCover(std::string_view content, NameTable& names) {
  CoverReader reader(names);
  reader.addLines(withoutByteOrderMark(content));
  return reader.finish();
}

Cover readCoverFile(const std::string& path, const std::string& what, NameTable& names) {
  InputStream input(path, what);
  CoverReader reader(names);
  for (std::string_view lines; input.nextLines(lines);) reader.addLines(lines);
  return reader.finish();
}

// Node numbers must be below universe, as they index seen. A node in several communities counts
// once.
int coveredNodeCount(const Cover& cover, int universe) {
  std::vector<char> seen(universe, 0);
  int count = 0;
  for (const auto& community : cover.communities)
    for (const int node : community)
      if (!seen[node]) {
        seen[node] = 1;
        ++count;
      }
  return count;
}

}  // namespace varnok::tools
