#include <algorithm>
#include <string>
#include <unordered_map>

#include "arguments.h"
#include "commands.h"
#include "common/input_text.h"
#include "input_source.h"
#include "label.h"
#include "output_files.h"
#include "text_lines.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kIdsHelp =
    "usage: varnok-tools ids COVER LABELS -o OUT\n"
    "\n"
    "The other way round from label: writes the cover COVER (one community per\n"
    "line, node names separated by TABs when the line holds one, else by white\n"
    "space) with every name replaced by its id from LABELS (the .labels file that\n"
    "prepare writes), in varnok's community-file form: each id followed by a TAB,\n"
    "a line per community. Blank lines and lines starting with # are left out; a\n"
    "name repeated in a line is written once. A truth in names can so be compared\n"
    "with varnok's communities, drawn or put in a report. OUT may be - for\n"
    "standard output.\n";

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

const Arguments::Options kIdsOptions = {.valued = {"-o", "--output"}, .aliases = {{"-o", "--output"}}};

int runIds(const std::vector<std::string>& words) {
  const Arguments arguments(words, kIdsOptions);
  arguments.expectPositional(2, "COVER and LABELS");
  const std::string output = arguments.required("--output");
  const std::string& coverPath = arguments.positional()[0];
  const std::string& labelsPath = arguments.positional()[1];
  if (coverPath == "-" && labelsPath == "-") throw UsageError("only one input can be standard input");
  const std::string labelsContent = readInput(labelsPath, "labels file");
  const std::vector<std::string_view> labels = readLabels(labelsContent, displayName(labelsPath));
  std::unordered_map<std::string_view, int> idOf;
  for (std::size_t v = 0; v < labels.size(); ++v)
    if (labels[v].data() != nullptr) idOf.emplace(labels[v], static_cast<int>(v));
  const std::string cover = readInput(coverPath, "cover");
  std::string ids;
  TextLines lines(cover);
  for (std::string_view line; lines.next(line);) {
    if (!line.empty() && line[0] == '#') continue;
    const bool byTabs = line.find('\t') != std::string_view::npos;
    std::vector<int> community;
    std::size_t at = 0;
    while (at < line.size()) {
      std::size_t end = at;
      while (end < line.size() && (byTabs ? line[end] != '\t' : !isBlank(line[end]))) ++end;
      const std::string_view name = line.substr(at, end - at);
      at = end + 1;
      if (name.empty() || (!byTabs && name.find_first_not_of(" \r\v\f") == std::string_view::npos)) continue;
      const auto found = idOf.find(name);
      if (found == idOf.end())
        throw InputError(displayName(coverPath) + ":" + std::to_string(lines.number()) + ": the name " +
                         quotedExcerpt(name) + " has no id in " + displayName(labelsPath));
      if (std::find(community.begin(), community.end(), found->second) == community.end())
        community.push_back(found->second);
    }
    if (community.empty()) continue;
    for (const int id : community) ids += std::to_string(id) + '\t';
    ids += '\n';
  }
  writeOutputFiles({{output, ids}});
  return 0;
}

}  // namespace varnok::tools
