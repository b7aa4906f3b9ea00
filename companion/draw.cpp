#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "force_layout.h"
#include "input_source.h"
#include "label.h"
#include "network/network.h"
#include "network_cover.h"
#include "output_files.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kDrawHelp =
    "usage: varnok-tools draw NET COMMUNITIES -o OUT.svg [--labels LABELS]\n"
    "\n"
    "Draws the network NET (varnok's format) with the communities of COMMUNITIES\n"
    "(node ids, as varnok's community file) as an SVG picture: a force-directed\n"
    "layout that is the same on every run, one colour per community, a node in\n"
    "several communities as a pie of their colours, a node in none in grey, an\n"
    "edge whose two ends share exactly one community in that community's colour,\n"
    "and a legend. At most 5000 nodes.\n"
    "\n"
    "  --labels LABELS  the .labels file of prepare: nodes show their names when\n"
    "                   the pointer rests on them\n";

namespace {

constexpr int kMostNodes = 5000;
constexpr int kMostLegendRows = 24;
constexpr double kCanvas = 800.0;
constexpr double kMargin = 20.0;
constexpr double kLegendWidth = 240.0;

std::string colourOf(std::size_t community) {
  static constexpr const char* kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                                             "#e377c2", "#17becf", "#bcbd22", "#6a3d9a", "#393b79", "#637939"};
  constexpr std::size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];
  if (community < kPaletteSize) return kPalette[community];
  // Beyond the palette, hues a golden angle apart stay apart from their neighbours.
  const double hue = std::fmod(static_cast<double>(community) * 137.508, 360.0);
  char text[40];
  std::snprintf(text, sizeof text, "hsl(%.0f,65%%,%d%%)", hue, community % 2 ? 38 : 55);
  return text;
}

std::string escaped(std::string_view text) {
  std::string result;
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
        // Control bytes are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
          result += '?';
        else
          result += c;
    }
  }
  return result;
}

class SvgWriter {
 public:
  template <typename... Values>
  void add(const char* format, Values... values) requires(sizeof...(Values) > 0) {
    char line[512];
    const int length = std::snprintf(line, sizeof line, format, values...);
    text_.append(line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1)));
  }
  void addText(std::string_view text) { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct Picture {
  const Network& network;
  const std::vector<std::vector<int>>& communities;
  const std::vector<std::string_view>* labels;  // may be null
};

std::string drawSvg(const Picture& picture) {
  const Network& network = picture.network;
  const int n = network.nodeCount();
  std::vector<std::vector<int>> membershipsOf(n);
  for (std::size_t k = 0; k < picture.communities.size(); ++k)
    for (const int v : picture.communities[k]) membershipsOf[v].push_back(static_cast<int>(k));
  const std::vector<Point> layout = forceLayout(network);
  const double radius = std::clamp(180.0 / std::sqrt(static_cast<double>(n)), 2.0, 9.0);
  const double inner = kCanvas - 2.0 * kMargin;
  const auto at = [&](int v) { return Point{kMargin + layout[v].x * inner, kMargin + layout[v].y * inner}; };

  SvgWriter svg;
  svg.addText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
          kCanvas + kLegendWidth, kCanvas, kCanvas + kLegendWidth, kCanvas);
  svg.addText("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
  svg.add("<g stroke-width=\"%.2f\" stroke-opacity=\"0.7\">\n", std::max(0.4, radius / 4.0));
  for (int e = 0; e < network.edgeCount(); ++e) {
    const int a = network.edge(e).source;
    const int b = network.edge(e).target;
    int sharedCommunity = -1;
    int sharedCount = 0;
    for (const int k : membershipsOf[a])
      for (const int l : membershipsOf[b])
        if (k == l) {
          sharedCommunity = k;
          ++sharedCount;
        }
    const std::string colour = sharedCount == 1 ? colourOf(sharedCommunity) : std::string("#c8c8c8");
    const Point p = at(a), q = at(b);
    svg.add("<line class=\"edge\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n", p.x, p.y, q.x,
            q.y, colour.c_str());
  }
  svg.add("</g>\n<g stroke=\"white\" stroke-width=\"%.2f\">\n", std::max(0.3, radius / 6.0));
  for (int v = 0; v < n; ++v) {
    const Point p = at(v);
    const std::string title =
        picture.labels && static_cast<std::size_t>(v) < picture.labels->size() && (*picture.labels)[v].data() != nullptr
            ? escaped((*picture.labels)[v]) + " (" + std::to_string(v) + ")"
            : std::to_string(v);
    const auto& memberships = membershipsOf[v];
    if (memberships.size() <= 1) {
      const std::string fill = memberships.empty() ? std::string("#9a9a9a") : colourOf(memberships[0]);
      svg.add("<circle class=\"node\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"%s\"><title>", p.x, p.y, radius,
              fill.c_str());
      svg.addText(title);
      svg.addText("</title></circle>\n");
      continue;
    }
    // A pie: one equal slice per community, starting at twelve o'clock.
    svg.addText("<g class=\"node\"><title>");
    svg.addText(title);
    svg.addText("</title>");
    const double slice = 2.0 * std::numbers::pi / static_cast<double>(memberships.size());
    for (std::size_t s = 0; s < memberships.size(); ++s) {
      const double from = -std::numbers::pi / 2.0 + slice * static_cast<double>(s);
      const double to = from + slice;
      svg.add("<path d=\"M%.1f %.1fL%.2f %.2fA%.1f %.1f 0 %d 1 %.2f %.2fZ\" fill=\"%s\"/>", p.x, p.y,
              p.x + radius * std::cos(from), p.y + radius * std::sin(from), radius, radius, slice > std::numbers::pi,
              p.x + radius * std::cos(to), p.y + radius * std::sin(to), colourOf(memberships[s]).c_str());
    }
    svg.addText("</g>\n");
  }
  svg.addText("</g>\n<g font-family=\"sans-serif\" font-size=\"13\">\n");
  const double left = kCanvas + 10.0;
  svg.add("<text x=\"%.0f\" y=\"30\" font-weight=\"bold\">%zu communities</text>\n", left, picture.communities.size());
  const std::size_t rows = std::min<std::size_t>(picture.communities.size(), kMostLegendRows);
  for (std::size_t k = 0; k < rows; ++k) {
    const double y = 50.0 + 22.0 * static_cast<double>(k);
    svg.add("<rect x=\"%.0f\" y=\"%.0f\" width=\"14\" height=\"14\" fill=\"%s\"/>", left, y, colourOf(k).c_str());
    svg.add("<text x=\"%.0f\" y=\"%.0f\">community %zu: %zu nodes</text>\n", left + 20.0, y + 12.0, k + 1,
            picture.communities[k].size());
  }
  if (rows < picture.communities.size())
    svg.add("<text x=\"%.0f\" y=\"%.0f\">and %zu more</text>\n", left, 50.0 + 22.0 * rows + 12.0,
            picture.communities.size() - rows);
  const double note = 50.0 + 22.0 * static_cast<double>(rows + 1) + 12.0;
  svg.add("<text x=\"%.0f\" y=\"%.0f\" fill=\"#555\">pie: node in several</text>\n", left, note);
  svg.add("<text x=\"%.0f\" y=\"%.0f\" fill=\"#555\">grey: node in none</text>\n", left, note + 18.0);
  svg.addText("</g>\n</svg>\n");
  return svg.text();
}

}  // namespace

int runDraw(const std::vector<std::string>& words) {
  const Arguments arguments(words, {.valued = {"-o", "--output", "--labels"}, .aliases = {{"-o", "--output"}}});
  arguments.expectPositional(2, "NET and COMMUNITIES");
  const std::string output = arguments.required("--output");
  const std::string& networkPath = arguments.positional()[0];
  const std::string& communitiesPath = arguments.positional()[1];
  if (networkPath == "-" && communitiesPath == "-") throw UsageError("only one input can be standard input");
  Network network;
  loadNetworkFile(networkPath, network);
  if (network.nodeCount() > kMostNodes)
    throw InputError(displayName(networkPath) + ": the network has " + std::to_string(network.nodeCount()) +
                     " nodes; draw takes at most " + std::to_string(kMostNodes) +
                     ", beyond which a picture shows little (draw a part of it, or use summary)");
  const auto communities = readCoverOfNetwork(communitiesPath, network.nodeCount(), networkPath);
  std::string labelsContent;
  std::vector<std::string_view> labels;
  if (const auto labelsPath = arguments.value("--labels")) {
    labelsContent = readInput(*labelsPath, "labels file");
    labels = readLabels(labelsContent, displayName(*labelsPath));
  }
  writeOutputFiles({{output, drawSvg({network, communities, labels.empty() ? nullptr : &labels})}});
  return 0;
}

}  // namespace varnok::tools
