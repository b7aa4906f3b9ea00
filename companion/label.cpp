#include "label.h"

#include <charconv>

#include "arguments.h"
#include "commands.h"
#include "common/input_text.h"
#include "input_source.h"
#include "output_files.h"
#include "text_lines.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kLabelHelp =
    "usage: varnok-tools label COMMUNITIES LABELS -o OUT\n"
    "\n"
    "Writes COMMUNITIES (a community file of node ids, as varnok writes it) with\n"
    "every id replaced by its name from LABELS (the .labels file that prepare\n"
    "writes), line for line; the TABs and line ends between ids are kept. OUT may\n"
    "be - for standard output.\n";

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string where(const std::string& name, std::size_t line) { return name + ":" + std::to_string(line) + ": "; }

}  // namespace

std::vector<std::string_view> readLabels(std::string_view content, const std::string& name) {
  std::vector<std::string_view> labels;
  std::vector<char> given;
  TextLines lines(content);
  for (std::string_view line; lines.next(line);) {
    const std::size_t lineNumber = lines.number();
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
      throw InputError(where(name, lineNumber) + "expected an id, a TAB and a name, found " + quotedExcerpt(line));
    int id = -1;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + tab, id);
    if (error != std::errc() || stop != line.data() + tab || id < 0)
      throw InputError(where(name, lineNumber) + "the id " + quotedExcerpt(line.substr(0, tab)) +
                       " is not a number from 0 up");
    // Every line takes at least three bytes, so a larger id cannot belong to
    // a complete labels file; refusing it keeps memory linear in the file.
    if (static_cast<std::size_t>(id) >= content.size())
      throw InputError(where(name, lineNumber) + "the id " + std::to_string(id) + " is larger than a file of " +
                       std::to_string(content.size()) + " bytes can number");
    if (static_cast<std::size_t>(id) >= labels.size()) {
      labels.resize(id + 1);
      given.resize(id + 1, 0);
    }
    if (given[id]) throw InputError(where(name, lineNumber) + "the id " + std::to_string(id) + " is named twice");
    given[id] = 1;
    labels[id] = line.substr(tab + 1);
  }
  return labels;
}

std::string labelCommunities(std::string_view communities, const std::string& name,
                             const std::vector<std::string_view>& labels, const std::string& labelsName) {
  std::string labelled;
  labelled.reserve(communities.size() * 2);
  std::size_t lineNumber = 1;
  std::size_t at = 0;
  while (at < communities.size()) {
    const char c = communities[at];
    if (isSeparator(c)) {
      if (c == '\n') ++lineNumber;
      labelled.push_back(c);
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < communities.size() && !isSeparator(communities[end])) ++end;
    const std::string_view token = communities.substr(at, end - at);
    int id = -1;
    const auto [stop, error] = std::from_chars(token.data(), token.data() + token.size(), id);
    if (error != std::errc() || stop != token.data() + token.size() || id < 0)
      throw InputError(where(name, lineNumber) + "the node id " + quotedExcerpt(token) + " is not a number from 0 up");
    // An id that no line named has a view with no data; a named one, even an
    // empty name, points into the labels file.
    if (static_cast<std::size_t>(id) >= labels.size() || labels[id].data() == nullptr)
      throw InputError(where(name, lineNumber) + "the node id " + std::to_string(id) + " has no name in " + labelsName);
    labelled.append(labels[id]);
    at = end;
  }
  return labelled;
}

const Arguments::Options kLabelOptions = {.valued = {"-o", "--output"}, .aliases = {{"-o", "--output"}}};

int runLabel(const std::vector<std::string>& words) {
  const Arguments arguments(words, kLabelOptions);
  arguments.expectPositional(2, "COMMUNITIES and LABELS");
  const std::string output = arguments.required("--output");
  const std::string& communitiesPath = arguments.positional()[0];
  const std::string& labelsPath = arguments.positional()[1];
  if (communitiesPath == "-" && labelsPath == "-") throw UsageError("only one input can be standard input");
  const std::string labelsContent = readInput(labelsPath, "labels file");
  const std::vector<std::string_view> labels = readLabels(labelsContent, displayName(labelsPath));
  const std::string communities = readInput(communitiesPath, "community file");
  writeOutputFiles({{output, labelCommunities(withoutByteOrderMark(communities), displayName(communitiesPath), labels,
                                              displayName(labelsPath))}});
  return 0;
}

IdsByName idsByName(const std::vector<std::string_view>& labels) {
  IdsByName ids;
  for (std::size_t v = 0; v < labels.size(); ++v)
    if (labels[v].data() != nullptr) ids.emplace(labels[v], static_cast<int>(v));
  return ids;
}

int nodeNamed(std::string_view token, const IdsByName& ids, int nodeCount) {
  if (const auto named = ids.find(token); named != ids.end()) return named->second;
  int id = -1;
  const auto [stop, error] = std::from_chars(token.data(), token.data() + token.size(), id);
  return error == std::errc() && stop == token.data() + token.size() && id >= 0 && id < nodeCount ? id : -1;
}

}  // namespace varnok::tools
