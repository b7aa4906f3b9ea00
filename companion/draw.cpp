/*
 * Draws a network and its communities as one SVG text. runDraw checks the options, loads both
 * inputs, chooses the nodes to draw and the communities to colour, and bundles them in a Picture;
 * drawSvg lays out that network and writes edges, nodes, names and legend in turn. Two numberings
 * meet here: drawn nodes count from 0 and are translated back to the network's own ids for
 * display, while communities keep their number in the cover throughout. In runDraw an empty node
 * list stands for the whole network until the list is filled.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "common/input_text.h"
#include "force_layout.h"
#include "input_source.h"
#include "label.h"
#include "network/network.h"
#include "network_cover.h"
#include "output_files.h"
#include "palette.h"
#include "tool_error.h"

namespace varnok::tools {

const std::string_view kDrawHelp =
    "usage: varnok-tools draw NET COMMUNITIES -o OUT.svg [--labels LABELS]\n"
    "                         [--top K | --community C | --nodes FILE]\n"
    "\n"
    "Draws the network NET (varnok's format) with the communities of COMMUNITIES\n"
    "(node ids, as varnok's community file) as an SVG picture: a force-directed\n"
    "layout that is the same on every run, one colour per community, a node in\n"
    "several communities as a pie of their colours, a node in none in grey, an\n"
    "edge whose two ends share exactly one community in that community's colour,\n"
    "and a legend. Up to 100 nodes carry their names. At most 5000 nodes are\n"
    "drawn: for a larger network, draw a part of it.\n"
    "\n"
    "  --labels LABELS  the .labels file of prepare: nodes show their names\n"
    "  --top K          colour only the K largest communities, the others grey;\n"
    "                   above 5000 nodes, draw only their nodes\n"
    "  --community C    draw community C (its line in COMMUNITIES, from 1) and the\n"
    "                   nodes next to it\n"
    "  --nodes FILE     draw only the node ids that FILE lists\n"
    "\n"
    "The picture is SVG whatever OUT is called; a name ending .png, .jpg or .pdf\n"
    "is refused (convert the SVG, for instance with rsvg-convert).\n";

namespace {

constexpr int kMostNodes = 5000;
constexpr int kMostNamedNodes = 100;
constexpr int kMostLegendRows = 24;
constexpr double kCanvas = 800.0;
constexpr double kMargin = 20.0;
constexpr double kLegendWidth = 240.0;

std::string colourOf(std::size_t community) { return communityColour(community); }

// Gathers the picture as one string. Text of unbounded length, such as a node's name, has to go
// through addText, because add formats into a fixed buffer.
class SvgWriter {
 public:
  template <typename... Values>
  void add(const char* format, Values... values) requires(sizeof...(Values) > 0) {
    char line[512];
    const int length = std::snprintf(line, sizeof line, format, values...);
    // snprintf returns the length that the full text would have had, so it is capped at the 511
    // characters that fit before the closing null; a longer line is cut there.
    text_.append(line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1)));
  }
  void addText(std::string_view text) { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// What to draw: a part of the network (renumbered from 0), each of its
// nodes with the communities it is coloured by (their numbers in the cover).
struct Picture {
  // The struct owns nothing: its references and labels point at variables of runDraw, which have
  // to live until drawSvg returns.
  const Network& network;
  const std::vector<int>& ids;                       // the whole network's id of each drawn node
  const std::vector<std::vector<int>>& memberships;  // per drawn node
  const std::vector<int>& legend;                    // communities in the legend, in order
  const std::vector<std::size_t>& sizes;             // of every community of the cover
  const std::vector<std::string_view>* labels;       // may be null
};

// The label is looked up by the whole network's id, not by the drawn number v. An id past the end
// of the labels, or one whose view is null, shows as its number. Labels are escaped here, so
// callers put the result straight into the SVG.
std::string nameOf(const Picture& picture, int v) {
  const int id = picture.ids[static_cast<std::size_t>(v)];
  const auto* labels = picture.labels;
  if (labels && static_cast<std::size_t>(id) < labels->size() && (*labels)[id].data() != nullptr)
    return escapedMarkup((*labels)[id]);
  return std::to_string(id);
}

std::string drawSvg(const Picture& picture) {
  const Network& network = picture.network;
  const int n = network.nodeCount();
  const auto& membershipsOf = picture.memberships;
  const std::vector<Point> layout = forceLayout(network);
  // The radius shrinks with the square root of the node count: 100 nodes would give 18 and are
  // held to 9, 900 give 6, and 5000 give about 2.5. An empty network counts as one node, which
  // avoids a division by zero.
  const double radius = std::clamp(180.0 / std::sqrt(static_cast<double>(std::max(n, 1))), 2.0, 9.0);
  const double inner = kCanvas - 2.0 * kMargin;
  const auto at = [&](int v) { return Point{kMargin + layout[v].x * inner, kMargin + layout[v].y * inner}; };

  SvgWriter svg;
  svg.addText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
          kCanvas + kLegendWidth, kCanvas, kCanvas + kLegendWidth, kCanvas);
  svg.addText("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
  svg.add("<g stroke-width=\"%.2f\" stroke-opacity=\"0.7\">\n", std::max(0.4, radius / 4.0));
  // Edges come before nodes because SVG paints in document order, so the nodes cover the line
  // ends.
  for (int e = 0; e < network.edgeCount(); ++e) {
    const int a = network.edge(e).source;
    const int b = network.edge(e).target;
    int sharedCommunity = -1;
    int sharedCount = 0;
    // Counts the communities that both ends are in. Ends in {2, 5} and {5, 7} share only 5 and
    // take its colour; two ends in {2, 5} share two communities and stay grey, as do ends that
    // share none.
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
    const std::string name = nameOf(picture, v);
    const std::string id = std::to_string(picture.ids[static_cast<std::size_t>(v)]);
    const std::string title = name == id ? id : name + " (" + id + ")";
    const auto& memberships = membershipsOf[v];
    // A single community is drawn as a circle and not as a pie of one slice: that arc would end
    // where it starts, and SVG draws nothing for such an arc.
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
    // SVG's y axis points down, so growing angles turn clockwise and -pi/2 is the top. With four
    // communities a slice is pi/2, and the first one runs from twelve to three o'clock.
    const double slice = 2.0 * std::numbers::pi / static_cast<double>(memberships.size());
    for (std::size_t s = 0; s < memberships.size(); ++s) {
      const double from = -std::numbers::pi / 2.0 + slice * static_cast<double>(s);
      const double to = from + slice;
      // The path goes from the centre to the rim, along the arc and back. The flag after the
      // rotation asks for the longer arc; two or more slices never exceed half the circle, so it
      // is 0 here.
      svg.add("<path d=\"M%.1f %.1fL%.2f %.2fA%.1f %.1f 0 %d 1 %.2f %.2fZ\" fill=\"%s\"/>", p.x, p.y,
              p.x + radius * std::cos(from), p.y + radius * std::sin(from), radius, radius, slice > std::numbers::pi,
              p.x + radius * std::cos(to), p.y + radius * std::sin(to), colourOf(memberships[s]).c_str());
    }
    svg.addText("</g>\n");
  }
  svg.addText("</g>\n");
  // Few nodes: their names beside them, readable without hovering.
  if (n <= kMostNamedNodes) {
    svg.addText("<g class=\"names\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#333\">\n");
    for (int v = 0; v < n; ++v) {
      const Point p = at(v);
      svg.add("<text x=\"%.1f\" y=\"%.1f\">", p.x + radius + 2.0, p.y + 4.0);
      svg.addText(nameOf(picture, v));
      svg.addText("</text>\n");
    }
    svg.addText("</g>\n");
  }
  svg.addText("<g font-family=\"sans-serif\" font-size=\"13\">\n");
  const double left = kCanvas + 10.0;
  svg.add("<text x=\"%.0f\" y=\"30\" font-weight=\"bold\">%zu communities</text>\n", left, picture.legend.size());
  const std::size_t rows = std::min<std::size_t>(picture.legend.size(), kMostLegendRows);
  for (std::size_t row = 0; row < rows; ++row) {
    const int k = picture.legend[row];
    const double y = 50.0 + 22.0 * static_cast<double>(row);
    svg.add("<rect x=\"%.0f\" y=\"%.0f\" width=\"14\" height=\"14\" fill=\"%s\"/>", left, y,
            colourOf(static_cast<std::size_t>(k)).c_str());
    // k + 1 is the number that --community takes. The size is that of the whole community, even
    // when only some of its nodes are drawn.
    svg.add("<text x=\"%.0f\" y=\"%.0f\">community %d: %zu nodes</text>\n", left + 20.0, y + 12.0, k + 1,
            picture.sizes[static_cast<std::size_t>(k)]);
  }
  if (rows < picture.legend.size())
    svg.add("<text x=\"%.0f\" y=\"%.0f\">and %zu more</text>\n", left, 50.0 + 22.0 * rows + 12.0,
            picture.legend.size() - rows);
  // One row is kept free for the line about further communities whether or not it was written, so
  // the notes cannot run into it: after 24 rows they start at 50 + 22 * 25 + 12 = 612.
  const double note = 50.0 + 22.0 * static_cast<double>(rows + 1) + 12.0;
  svg.add("<text x=\"%.0f\" y=\"%.0f\" fill=\"#555\">pie: node in several</text>\n", left, note);
  svg.add("<text x=\"%.0f\" y=\"%.0f\" fill=\"#555\">grey: node in none</text>\n", left, note + 18.0);
  svg.addText("</g>\n</svg>\n");
  return svg.text();
}

// The node ids a --nodes file lists (white space between them).
std::vector<int> listedNodes(const std::string& path, int nodeCount) {
  const std::string content = readInput(path, "node list");
  // Flags rather than a list of the ids read: a repeated id counts once, and the nodes come out in
  // ascending order whatever their order in the file.
  std::vector<char> listed(static_cast<std::size_t>(nodeCount), 0);
  std::size_t at = 0;
  while (at < content.size()) {
    while (at < content.size() && std::isspace(static_cast<unsigned char>(content[at]))) ++at;
    std::size_t end = at;
    while (end < content.size() && !std::isspace(static_cast<unsigned char>(content[end]))) ++end;
    if (end == at) break;
    int id = -1;
    const auto [stop, error] = std::from_chars(content.data() + at, content.data() + end, id);
    if (error != std::errc() || stop != content.data() + end || id < 0 || id >= nodeCount)
      throw InputError(displayName(path) + ": " + quotedExcerpt(std::string_view(content).substr(at, end - at)) +
                       " is not a node id (0 to " + std::to_string(nodeCount - 1) + ")");
    listed[static_cast<std::size_t>(id)] = 1;
    at = end;
  }
  std::vector<int> nodes;
  for (int v = 0; v < nodeCount; ++v)
    if (listed[static_cast<std::size_t>(v)]) nodes.push_back(v);
  // An empty result must not be returned, since runDraw would take it to mean the whole network.
  if (nodes.empty()) throw InputError(displayName(path) + ": no node ids");
  return nodes;
}

}  // namespace

const Arguments::Options kDrawOptions = {.valued = {"-o", "--output", "--labels", "--top", "--community", "--nodes"},
                                         .aliases = {{"-o", "--output"}}};

int runDraw(const std::vector<std::string>& words) {
  const Arguments arguments(words, kDrawOptions);
  arguments.expectPositional(2, "NET and COMMUNITIES");
  const std::string output = arguments.required("--output");
  for (const char* raster : {".png", ".jpg", ".jpeg", ".pdf", ".gif"}) {
    const std::string ending = raster;
    if (output.size() >= ending.size() && output.compare(output.size() - ending.size(), ending.size(), ending) == 0)
      throw UsageError("draw writes SVG, not " + ending.substr(1) +
                       ": name the output .svg (and convert it, for "
                       "instance with rsvg-convert)");
  }
  const int chosenParts = arguments.value("--top").has_value() + arguments.value("--community").has_value() +
                          arguments.value("--nodes").has_value();
  if (chosenParts > 1) throw UsageError("--top, --community and --nodes choose a part each: give one of them");
  // Dereferences the option's value without testing it, so it may be called only once the option
  // is known to be given. Zero, a negative number, one too large for int and trailing text are
  // refused.
  const auto positive = [&](const std::string& option) {
    const std::string text = *arguments.value(option);
    int value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop != text.data() + text.size() || value < 1)
      throw UsageError(option + " takes a number from 1 up, not " + quotedExcerpt(text));
    return value;
  };
  const std::string& networkPath = arguments.positional()[0];
  const std::string& communitiesPath = arguments.positional()[1];
  if (networkPath == "-" && communitiesPath == "-") throw UsageError("only one input can be standard input");
  Network network;
  loadNetworkFile(networkPath, network);
  const auto communities = readCoverOfNetwork(communitiesPath, network.nodeCount(), networkPath);
  const int n = network.nodeCount();

  // Which communities are coloured, and which nodes are drawn.
  std::vector<int> legend(communities.size());
  std::iota(legend.begin(), legend.end(), 0);
  std::vector<int> nodes;
  if (arguments.value("--top")) {
    const std::size_t top = static_cast<std::size_t>(positive("--top"));
    // The sort is stable, so communities of equal size keep the order of the cover: sizes 5, 9, 9
    // with --top 2 leave the second and the third, in that order.
    std::stable_sort(legend.begin(), legend.end(),
                     [&](int a, int b) { return communities[a].size() > communities[b].size(); });
    legend.resize(std::min(top, legend.size()));
    // In a smaller network nodes stays empty, so all of it is drawn and nodes outside the top
    // communities turn grey.
    if (n > kMostNodes) {
      std::vector<char> inTop(static_cast<std::size_t>(n), 0);
      for (const int k : legend)
        for (const int v : communities[k]) inTop[static_cast<std::size_t>(v)] = 1;
      for (int v = 0; v < n; ++v)
        if (inTop[static_cast<std::size_t>(v)]) nodes.push_back(v);
    }
  } else if (arguments.value("--community")) {
    const int chosen = positive("--community");
    if (static_cast<std::size_t>(chosen) > communities.size())
      throw UsageError("--community " + std::to_string(chosen) + ": " + displayName(communitiesPath) + " has " +
                       std::to_string(communities.size()) + " communities");
    // Marks the members and their direct neighbours; a node reached several times is still
    // collected once.
    std::vector<char> near(static_cast<std::size_t>(n), 0);
    for (const int v : communities[static_cast<std::size_t>(chosen - 1)]) {
      near[static_cast<std::size_t>(v)] = 1;
      for (const int w : network.neighbours(v)) near[static_cast<std::size_t>(w)] = 1;
    }
    for (int v = 0; v < n; ++v)
      if (near[static_cast<std::size_t>(v)]) nodes.push_back(v);
  } else if (const auto listPath = arguments.value("--nodes")) {
    nodes = listedNodes(*listPath, n);
  }
  const bool whole = nodes.empty();
  if (whole) {
    nodes.resize(static_cast<std::size_t>(n));
    std::iota(nodes.begin(), nodes.end(), 0);
  }
  // Checked before the part is built and laid out, so a picture that is too large costs no layout.
  if (static_cast<int>(nodes.size()) > kMostNodes) {
    throw InputError((whole ? displayName(networkPath) + ": the network has " : std::string("the part has ")) +
                     std::to_string(nodes.size()) + " nodes; draw takes at most " + std::to_string(kMostNodes) +
                     ", beyond which a picture shows little (draw a part with --top, --community or --nodes, or use "
                     "summary)");
  }
  // The whole network is drawn from network itself, so part stays empty in that case and no copy
  // is made.
  const Network part = whole ? Network() : partOf(network, nodes);
  // Maps an id of the whole network to its place in nodes, or to -1 when it is not drawn. With
  // nodes {3, 8}, index[3] is 0 and index[8] is 1; the numbering of part has to agree with this.
  std::vector<int> index(static_cast<std::size_t>(n), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i) index[static_cast<std::size_t>(nodes[i])] = static_cast<int>(i);
  std::vector<std::vector<int>> memberships(nodes.size());
  std::vector<char> coloured(communities.size(), 0);
  for (const int k : legend) coloured[static_cast<std::size_t>(k)] = 1;
  // Going through the communities by number, not in legend order, gives each node its communities
  // in ascending order, so the order of slices in a pie does not depend on the sort by size.
  for (std::size_t k = 0; k < communities.size(); ++k) {
    if (!coloured[k]) continue;
    for (const int v : communities[k])
      if (index[static_cast<std::size_t>(v)] >= 0)
        memberships[static_cast<std::size_t>(index[v])].push_back(static_cast<int>(k));
  }
  // A part's legend lists only the communities it shows.
  if (!whole) {
    // The communities of all drawn nodes count, so with --community the legend can also hold those
    // of the neighbours. remove_if keeps the order of what remains.
    std::vector<char> shown(communities.size(), 0);
    for (const auto& list : memberships)
      for (const int k : list) shown[static_cast<std::size_t>(k)] = 1;
    legend.erase(
        std::remove_if(legend.begin(), legend.end(), [&](int k) { return !shown[static_cast<std::size_t>(k)]; }),
        legend.end());
  }
  std::vector<std::size_t> sizes;
  for (const auto& community : communities) sizes.push_back(community.size());
  // labels holds views, so the text they are read from is declared outside the if and lives until
  // the picture is drawn.
  std::string labelsContent;
  std::vector<std::string_view> labels;
  if (const auto labelsPath = arguments.value("--labels")) {
    labelsContent = readInput(*labelsPath, "labels file");
    labels = readLabels(labelsContent, displayName(*labelsPath));
  }
  const Picture picture{whole ? network : part, nodes, memberships, legend, sizes, labels.empty() ? nullptr : &labels};
  // drawSvg finishes before writeOutputFiles is entered, so a failure while drawing happens before
  // any output is written.
  writeOutputFiles({{output, drawSvg(picture)}});
  return 0;
}

}  // namespace varnok::tools
