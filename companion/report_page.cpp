#include "report_page.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "common/input_text.h"
#include "common/version.h"
#include "cover.h"
#include "covers/consensus_files.h"
#include "covers/cover_measures.h"
#include "force_layout.h"
#include "network_cover.h"
#include "palette.h"
#include "report_page_assets.h"
#include "text_lines.h"

namespace varnok::tools {

namespace {

// The k-th item of a JSON list: a comma before all but the first.
void appendItem(std::string& json, std::size_t k, const std::string& item) {
  if (k > 0) json += ',';
  json += item;
}

// Numbers as JSON takes them: exact where it matters, null where not finite.
std::string number(double value, const char* format = "%.17g") {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The community map: a disc per community and a link between two that
// share nodes (with how many), laid out as a network of communities so
// that overlapping ones sit together. A node in m communities links each
// pair of them; one in more than kMapPairsPerNode links only its first so
// many, so that a hub cannot make the map quadratic.
constexpr std::size_t kMapPairsPerNode = 64;

struct CommunityMap {
  std::vector<Point> places;
  std::vector<std::array<int, 3>> links;  // two communities, their shared nodes; in order
};

CommunityMap communityMap(const std::vector<std::vector<int>>& memberships, std::size_t communityCount) {
  std::unordered_map<std::uint64_t, int> shared;
  for (const std::vector<int>& list : memberships) {
    const std::size_t m = std::min(list.size(), kMapPairsPerNode);
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = i + 1; j < m; ++j) {
        const auto a = static_cast<std::uint64_t>(std::min(list[i], list[j]));
        const auto b = static_cast<std::uint64_t>(std::max(list[i], list[j]));
        ++shared[(a << 32) | b];
      }
  }
  std::vector<std::pair<std::uint64_t, int>> pairs(shared.begin(), shared.end());
  std::sort(pairs.begin(), pairs.end());
  CommunityMap map;
  std::vector<EdgeEnds> ends;
  for (const auto& [key, count] : pairs) {
    const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xffffffffu);
    map.links.push_back({a, b, count});
    ends.push_back({a, b});
  }
  Network graph;
  graph.build(static_cast<int>(communityCount), ends);
  map.places = forceLayout(graph);
  return map;
}

// The nodes to draw: all of them, or the largest communities (whole) while
// they fit.
struct DrawnPart {
  std::vector<int> nodes;  // ascending
  bool whole = true;
  std::size_t communitiesShown = 0;
};

DrawnPart drawnPart(const Network& network, const std::vector<std::vector<int>>& communities) {
  DrawnPart part;
  const int n = network.nodeCount();
  if (n <= kMostDrawnNodes) {
    part.nodes.resize(static_cast<std::size_t>(n));
    std::iota(part.nodes.begin(), part.nodes.end(), 0);
    part.communitiesShown = communities.size();
    return part;
  }
  part.whole = false;
  std::vector<std::size_t> order(communities.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return communities[a].size() > communities[b].size(); });
  std::vector<char> taken(static_cast<std::size_t>(n), 0);
  std::size_t count = 0;
  for (const std::size_t k : order) {
    std::size_t added = 0;
    for (const int v : communities[k]) added += taken[v] == 0;
    if (count + added > kMostDrawnNodes && part.communitiesShown > 0) break;
    for (const int v : communities[k]) {
      if (taken[v] == 0 && count < kMostDrawnNodes) {
        taken[v] = 1;
        ++count;
      }
    }
    ++part.communitiesShown;
  }
  for (int v = 0; v < n; ++v)
    if (taken[v]) part.nodes.push_back(v);
  return part;
}

// Per community, the network's edges that join two of its nodes.
std::vector<long long> internalEdges(const Network& network, const std::vector<std::vector<int>>& memberships,
                                     std::size_t communityCount) {
  std::vector<long long> internal(communityCount, 0);
  for (int e = 0; e < network.edgeCount(); ++e) {
    const auto& a = memberships[static_cast<std::size_t>(network.edge(e).source)];
    const auto& b = memberships[static_cast<std::size_t>(network.edge(e).target)];
    const auto& shorter = a.size() <= b.size() ? a : b;
    const auto& longer = a.size() <= b.size() ? b : a;
    for (const int k : shorter)
      if (std::binary_search(longer.begin(), longer.end(), k)) ++internal[static_cast<std::size_t>(k)];
  }
  return internal;
}

// The two covers over the nodes that either holds, numbered from 0, as the
// measures take them (the universe of compare).
struct SharedCovers {
  Cover found;
  Cover truth;
  int universe = 0;
};

SharedCovers sharedCovers(const std::vector<std::vector<int>>& found, const std::vector<std::vector<int>>& truth,
                          int nodeCount) {
  SharedCovers covers;
  std::vector<int> number(static_cast<std::size_t>(nodeCount), -1);
  const auto renumber = [&](const std::vector<std::vector<int>>& communities, Cover& cover) {
    for (const auto& community : communities) {
      auto& renumbered = cover.communities.emplace_back();
      for (const int v : community) {
        int& k = number[static_cast<std::size_t>(v)];
        if (k < 0) k = covers.universe++;
        renumbered.push_back(k);
      }
    }
  };
  renumber(found, covers.found);
  renumber(truth, covers.truth);
  return covers;
}

// For each found community, the truth community of best F1 and the F1.
std::vector<std::pair<int, double>> bestTruthMatches(const SharedCovers& covers) {
  std::vector<std::pair<int, double>> best(covers.found.communities.size(), {-1, 0.0});
  forEachOverlap(covers.found, covers.truth, covers.universe, [&](int k, const std::vector<Shared>& overlaps) {
    for (const Shared& overlap : overlaps) {
      const double f1 =
          2.0 * overlap.nodes /
          static_cast<double>(covers.found.communities[static_cast<std::size_t>(k)].size() +
                              covers.truth.communities[static_cast<std::size_t>(overlap.community)].size());
      auto& current = best[static_cast<std::size_t>(k)];
      if (f1 > current.second) current = {overlap.community, f1};
    }
  });
  return best;
}

// A whole field as a finite number, or nothing: a report or history line
// that says "-nan", "1.2.3" or "1e999" gives no figure, never text pasted
// into the page's data.
std::optional<double> finiteNumber(std::string_view field) {
  const std::string text(field);
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Figures from the run's report: "the network has N nodes and M edges.",
// "the used time: T", "the running generation: G", the fitness and q value.
std::string runFacts(const std::string& report) {
  // The field after the label: up to the line's end, without the trailing
  // colon and blanks the report puts there.
  const auto after = [&](const std::string& label) -> std::optional<double> {
    const std::size_t at = report.find(label);
    if (at == std::string::npos) return std::nullopt;
    std::size_t start = at + label.size();
    while (start < report.size() && report[start] == ' ') ++start;
    std::size_t end = std::min(report.find('\n', start), report.size());
    while (end > start && (report[end - 1] == ' ' || report[end - 1] == ':' || report[end - 1] == '\r')) --end;
    return finiteNumber(std::string_view(report).substr(start, end - start));
  };
  std::string json;
  const std::pair<const char*, const char*> figures[] = {{"time_ms", "the used time:"},
                                                         {"generations", "the running generation:"},
                                                         {"fitness", "the evaluation value is"},
                                                         {"q", "q value is"}};
  for (const auto& [key, label] : figures) {
    const std::optional<double> value = after(label);
    if (!value) continue;
    json += json.empty() ? "" : ",";
    json += '"';
    json += key;
    json += "\":";
    json += number(*value);
  }
  return "{" + json + "}";
}

// The most history rows a page charts evenly spread, and the most of those
// where the best fitness changed, so that the page's size does not grow
// with the generations however often the best changes.
constexpr std::size_t kChartedRows = 2000;
constexpr std::size_t kChartedChangeSpans = 1000;

// The history: its rows, and the seed and parameters of its comment line.
// A row whose six fields are not all finite numbers is left out. Of a long
// history, the first and last rows and about kChartedRows others spread
// evenly are kept, and of the rows where the best fitness changed, the
// first and the last in each of kChartedChangeSpans spans of generations,
// equal on the chart's log scale, each with the row before it: a step of the best line is
// drawn where it is, and the rows charted stay under kChartedRows +
// 4 * (kChartedChangeSpans + 1) + 2, however long the history.
std::string historyJson(const std::string& history, std::string& run) {
  std::vector<std::array<double, 6>> parsed;
  TextLines lines(history);
  for (std::string_view view; lines.next(view);) {
    const std::string line(view);  // sscanf wants its end
    if (line.rfind("# varnok ", 0) == 0) {
      unsigned seed = 0;
      char parameters[200] = {};
      if (std::sscanf(line.c_str(), "# varnok %*s seed %u parameters %199[^\n]", &seed, parameters) == 2) {
        run = "\"seed\":" + std::to_string(seed) + ",\"parameters\":" + jsonString(parameters);
      }
      continue;
    }
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    std::vector<double> fields;
    std::size_t from = 0;
    while (fields.size() < 8) {
      const std::size_t comma = std::min(line.find(',', from), line.size());
      const std::optional<double> value = finiteNumber(std::string_view(line).substr(from, comma - from));
      if (!value) break;
      fields.push_back(*value);
      if (comma == line.size()) break;
      from = comma + 1;
    }
    // Six fields, and the threads a later varnok adds: charted are the six.
    if (fields.size() == 7) fields.pop_back();
    if (fields.size() != 6) continue;
    std::array<double, 6>& row = parsed.emplace_back();
    std::copy(fields.begin(), fields.end(), row.begin());
  }
  const std::size_t stride = std::max<std::size_t>(1, (parsed.size() + kChartedRows - 1) / kChartedRows);
  const auto changed = [&](std::size_t i) { return i > 0 && parsed[i][1] != parsed[i - 1][1]; };
  // A row's span by its generation (the first column), on the chart's log scale.
  const double lastGeneration = parsed.empty() ? 0.0 : parsed.back()[0];
  const double scale = std::log10(std::max(1.0, lastGeneration) + 1.0);
  const auto spanOf = [&](std::size_t i) {
    const double at = std::log10(std::max(0.0, parsed[i][0]) + 1.0) / scale * static_cast<double>(kChartedChangeSpans);
    return static_cast<long long>(std::clamp(at, 0.0, static_cast<double>(kChartedChangeSpans)));
  };
  // Whether row i is the first or the last change of the best in its span.
  std::vector<char> keptChange(parsed.size(), 0);
  std::size_t lastChange = parsed.size();
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (!changed(i)) continue;
    const bool opensSpan = lastChange == parsed.size() || spanOf(lastChange) != spanOf(i);
    if (opensSpan) {
      keptChange[i] = 1;
      if (lastChange != parsed.size()) keptChange[lastChange] = 1;  // the last change of the span before
    }
    lastChange = i;
  }
  if (lastChange != parsed.size()) keptChange[lastChange] = 1;
  std::string rows;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    // A change kept comes with the row before it, so that its step is drawn square.
    const bool kept = i % stride == 0 || i + 1 == parsed.size() || keptChange[i] != 0 ||
                      (i + 1 < parsed.size() && keptChange[i + 1] != 0);
    if (!kept) continue;
    rows += rows.empty() ? "[" : ",[";
    for (std::size_t k = 0; k < parsed[i].size(); ++k)
      appendItem(rows, k, number(parsed[i][k], k == 0 || k >= 4 ? "%.0f" : "%.17g"));
    rows += "]";
  }
  return rows.empty() ? "null" : "[" + rows + "]";
}

}  // namespace

std::string jsonString(std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string text = validUtf8(raw);
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || c == '<') {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 15];
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string reportPage(const RunPage& page) {
  const Network& network = *page.network;
  const int n = network.nodeCount();
  std::vector<std::vector<int>> memberships(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < page.communities.size(); ++k)
    for (const int v : page.communities[k]) memberships[static_cast<std::size_t>(v)].push_back(static_cast<int>(k));
  const std::vector<long long> internal = internalEdges(network, memberships, page.communities.size());

  std::string json = "{\"version\":" + jsonString(VARNOK_VERSION) + ",\"title\":" + jsonString(page.title);
  json += ",\"nodeCount\":" + std::to_string(n) + ",\"edgeCount\":" + std::to_string(network.edgeCount());
  json += ",\"palette\":[";
  for (std::size_t k = 0; k < kPickedColours; ++k) appendItem(json, k, jsonString(communityColour(k)));
  json += "]";
  json += ",\"names\":";
  if (page.labels.empty()) {
    json += "null";
  } else {
    json += "[";
    for (int v = 0; v < n; ++v) {
      if (v > 0) json += ",";
      const bool named = static_cast<std::size_t>(v) < page.labels.size() && page.labels[v].data() != nullptr;
      json += named ? jsonString(page.labels[v]) : jsonString(std::to_string(v));
    }
    json += "]";
  }
  json += ",\"degree\":[";
  for (int v = 0; v < n; ++v) appendItem(json, static_cast<std::size_t>(v), std::to_string(network.node(v).degree));
  json += "]";
  json += ",\"member\":[";
  for (int v = 0; v < n; ++v) {
    json += v > 0 ? ",[" : "[";
    for (std::size_t i = 0; i < memberships[v].size(); ++i) appendItem(json, i, std::to_string(memberships[v][i]));
    json += "]";
  }
  json += "]";

  const CommunityMap map = communityMap(memberships, page.communities.size());
  json += ",\"map\":{\"x\":[";
  for (std::size_t k = 0; k < map.places.size(); ++k) appendItem(json, k, number(map.places[k].x, "%.4f"));
  json += "],\"y\":[";
  for (std::size_t k = 0; k < map.places.size(); ++k) appendItem(json, k, number(map.places[k].y, "%.4f"));
  json += "],\"links\":[";
  for (std::size_t l = 0; l < map.links.size(); ++l)
    for (std::size_t i = 0; i < 3; ++i) appendItem(json, 3 * l + i, std::to_string(map.links[l][i]));
  json += "]}";

  // The drawing: the part's nodes with their places, and its edges.
  const DrawnPart part = drawnPart(network, page.communities);
  std::vector<EdgeEnds> partEdges;
  const Network drawn = partOf(network, part.nodes, &partEdges);
  const std::vector<Point> layout = forceLayout(drawn);
  json += ",\"drawn\":{\"whole\":" + std::string(part.whole ? "true" : "false") +
          ",\"communitiesShown\":" + std::to_string(part.communitiesShown) + ",\"nodes\":[";
  for (std::size_t i = 0; i < part.nodes.size(); ++i) appendItem(json, i, std::to_string(part.nodes[i]));
  json += "],\"x\":[";
  for (std::size_t i = 0; i < layout.size(); ++i) appendItem(json, i, number(layout[i].x, "%.4f"));
  json += "],\"y\":[";
  for (std::size_t i = 0; i < layout.size(); ++i) appendItem(json, i, number(layout[i].y, "%.4f"));
  json += "],\"edges\":[";
  for (std::size_t e = 0; e < partEdges.size(); ++e) {
    appendItem(json, e, std::to_string(partEdges[e].source));
    appendItem(json, 1, std::to_string(partEdges[e].target));
  }
  json += "]}";

  // The communities, with their best truth match.
  std::vector<std::pair<int, double>> matches;
  std::string scores = "null";
  if (page.truth) {
    const SharedCovers covers = sharedCovers(page.communities, *page.truth, n);
    matches = bestTruthMatches(covers);
    const OverlappingNmi nmi = overlappingNmi(covers.found, covers.truth, covers.universe);
    const BestMatchF1 f1 = bestMatchF1(covers.found, covers.truth, covers.universe);
    scores = "{\"onmi_max\":" + number(nmi.max) + ",\"onmi_lfk\":" + number(nmi.lfk) +
             ",\"omega\":" + number(omegaIndex(covers.found, covers.truth, covers.universe)) +
             ",\"f1\":" + number(f1.mean) + ",\"truthCommunities\":" + std::to_string(page.truth->size()) + "}";
  }
  json += ",\"communities\":[";
  for (std::size_t k = 0; k < page.communities.size(); ++k) {
    json += k ? ",[" : "[";
    json += std::to_string(internal[k]);
    if (!matches.empty()) {
      appendItem(json, 1, std::to_string(matches[k].first));
      appendItem(json, 1, number(matches[k].second, "%.4f"));
    }
    json += "]";
  }
  json += "],\"scores\":" + scores;
  if (!page.shares.empty()) {
    json += ",\"consensus\":{\"runs\":" + std::to_string(page.consensusRuns) +
            ",\"large\":" + (page.consensusHasLarge ? "true" : "false") + ",\"shares\":[";
    for (std::size_t k = 0; k < page.shares.size(); ++k) appendItem(json, k, number(page.shares[k], "%.4f"));
    json += "]";
    if (!page.memberShares.empty()) {
      // Aligned with "member": node v's share in each of its communities.
      json += ",\"memberShares\":[";
      for (int v = 0; v < n; ++v) {
        json += v > 0 ? ",[" : "[";
        const auto& shares = page.memberShares[static_cast<std::size_t>(v)];
        for (std::size_t i = 0; i < memberships[v].size(); ++i) {
          const auto found = std::find_if(shares.begin(), shares.end(),
                                          [&](const auto& entry) { return entry.first == memberships[v][i]; });
          appendItem(json, i, found == shares.end() ? "null" : number(found->second, "%.4f"));
        }
        json += "]";
      }
      json += "]";
    }
    if (page.runsAgreement) {
      json += ",\"agreement\":" + number(*page.runsAgreement, "%.4f") +
              ",\"compared\":" + std::to_string(page.runsCompared) +
              ",\"drawn\":" + jsonString(sampledPairsNote(static_cast<std::size_t>(page.runsCompared)));
    }
    std::vector<char> covered(static_cast<std::size_t>(n), 0);
    for (const auto& community : page.communities)
      for (const int v : community) covered[static_cast<std::size_t>(v)] = 1;
    const std::size_t coveredCount = static_cast<std::size_t>(std::count(covered.begin(), covered.end(), 1));
    json += ",\"warnings\":[";
    const std::vector<std::string> warnings =
        distrustWarnings(page.runsAgreement, coveredCount, static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < warnings.size(); ++k) appendItem(json, k, jsonString(warnings[k]));
    json += "]";
    json += "}";
  }

  std::string runParameters;
  const std::string history = historyJson(page.historyText, runParameters);
  std::string run = page.reportText.empty() ? "{}" : runFacts(page.reportText);
  if (!runParameters.empty()) run.insert(run.size() - 1, (run.size() > 2 ? "," : "") + runParameters);
  json += ",\"run\":" + run + ",\"history\":" + history + "}";

  std::string html = kPageHead;
  html += "<title>varnok: " + escapedMarkup(page.title) + "</title>\n";
  html += kPageStyle;
  html += kPageBody;
  html += "<script type=\"application/json\" id=\"run-data\">" + json + "</script>\n";
  html += kPageScript;
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace varnok::tools
