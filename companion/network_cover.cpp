#include "network_cover.h"

#include <charconv>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "input_source.h"
#include "label.h"
#include "network/edge_list_reader.h"
#include "tool_error.h"

namespace varnok::tools {

void loadNetworkFile(const std::string& path, Network& network) {
  const std::string content = readInput(path, "network file");
  try {
    loadEdgeList(content, displayName(path), network);
  } catch (const FatalError& error) {
    throw InputError(error.what());
  }
  if (network.edgeCount() == 0) throw InputError(displayName(path) + ": the network has no edges");
}

std::vector<std::vector<int>> readCoverOfNetwork(const std::string& path, int nodeCount, const std::string& networkPath,
                                                 const std::vector<std::string_view>& labels) {
  NameTable names;
  const Cover cover = readCoverFile(path, "community file", names);
  const IdsByName idOfName = idsByName(labels);
  // Each entry read both ways: as an id, and as a name of the labels.
  std::vector<int> asId(static_cast<std::size_t>(names.size()), -1);
  std::vector<int> asName(static_cast<std::size_t>(names.size()), -1);
  int firstNotAnId = -1;
  int firstNotAName = -1;
  bool readingsDiffer = false;
  for (int number = 0; number < names.size(); ++number) {
    const std::string_view name = names.name(number);
    int id = -1;
    const auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error == std::errc() && stop == name.data() + name.size() && id >= 0 && id < nodeCount) asId[number] = id;
    if (const auto found = idOfName.find(name); found != idOfName.end()) asName[number] = found->second;
    if (asId[number] < 0 && firstNotAnId < 0) firstNotAnId = number;
    if (asName[number] < 0 && firstNotAName < 0) firstNotAName = number;
    readingsDiffer = readingsDiffer || asId[number] != asName[number];
  }
  const bool inNames = !labels.empty() && firstNotAName < 0;
  if (firstNotAnId >= 0 && !inNames) {
    const std::string_view name = names.name(firstNotAnId);
    throw InputError(
        displayName(path) + ": the node " + quotedExcerpt(name) + " is not a node id of " + displayName(networkPath) +
        " (0 to " + std::to_string(nodeCount - 1) + ")" +
        (labels.empty() ? "; label the communities after drawing or scoring them" : " nor a name of the labels"));
  }
  if (firstNotAnId < 0 && inNames && readingsDiffer) {
    throw InputError(displayName(path) +
                     ": every entry is both a node id and a node name of the labels, naming other nodes each way; "
                     "give the communities in ids (varnok-tools ids turns names into ids)");
  }
  const std::vector<int>& idOf = firstNotAnId < 0 ? asId : asName;
  std::vector<std::vector<int>> communities;
  communities.reserve(cover.communities.size());
  std::vector<int> lastCommunityOf(nodeCount, -1);  // "7" and "007" name one node
  for (const auto& community : cover.communities) {
    const int k = static_cast<int>(communities.size());
    auto& ids = communities.emplace_back();
    ids.reserve(community.size());
    for (const int number : community)
      if (lastCommunityOf[idOf[number]] != k) {
        lastCommunityOf[idOf[number]] = k;
        ids.push_back(idOf[number]);
      }
  }
  return communities;
}

Network partOf(const Network& network, const std::vector<int>& nodes, std::vector<EdgeEnds>* edges) {
  std::vector<int> index(static_cast<std::size_t>(network.nodeCount()), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i) index[static_cast<std::size_t>(nodes[i])] = static_cast<int>(i);
  std::vector<EdgeEnds> kept;
  for (int e = 0; e < network.edgeCount(); ++e) {
    const int a = index[static_cast<std::size_t>(network.edge(e).source)];
    const int b = index[static_cast<std::size_t>(network.edge(e).target)];
    if (a >= 0 && b >= 0) kept.push_back({a, b});
  }
  Network part;
  part.build(static_cast<int>(nodes.size()), kept);
  if (edges != nullptr) edges->insert(edges->end(), kept.begin(), kept.end());
  return part;
}

std::string escapedMarkup(std::string_view raw) {
  const std::string text = validUtf8(raw);
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      default:
        result += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c;
    }
  }
  return result;
}

}  // namespace varnok::tools
