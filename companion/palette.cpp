#include "palette.h"

#include <cmath>
#include <cstdio>

namespace varnok::tools {

namespace {

// Every two at least 20 apart in CIELAB (CIE76), as people see colours, not
// only in RGB.
constexpr const char* kPicked[kPickedColours] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                                                 "#e377c2", "#17becf", "#bcbd22", "#995500", "#393b79", "#637939",
                                                 "#9edae5", "#dbdb8d", "#e7298a", "#52b788", "#93003a", "#f7b6d2",
                                                 "#005f73", "#98df8a", "#e7ba52", "#ff8877", "#992277", "#c49c94"};

// HSL to RGB, as CSS defines it.
std::array<int, 3> fromHsl(double hue, double saturation, double lightness) {
  const double chroma = (1.0 - std::fabs(2.0 * lightness - 1.0)) * saturation;
  const double sector = hue / 60.0;
  const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  if (sector < 1) {
    r = chroma, g = x;
  } else if (sector < 2) {
    r = x, g = chroma;
  } else if (sector < 3) {
    g = chroma, b = x;
  } else if (sector < 4) {
    g = x, b = chroma;
  } else if (sector < 5) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  const double m = lightness - chroma / 2.0;
  return {static_cast<int>(std::lround((r + m) * 255)), static_cast<int>(std::lround((g + m) * 255)),
          static_cast<int>(std::lround((b + m) * 255))};
}

}  // namespace

std::array<int, 3> communityRgb(std::size_t community) {
  if (community < kPickedColours) {
    unsigned r = 0, g = 0, b = 0;
    std::sscanf(kPicked[community], "#%2x%2x%2x", &r, &g, &b);
    return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
  }
  const double hue = std::fmod(static_cast<double>(community) * 137.508, 360.0);
  static constexpr double kLightness[] = {0.38, 0.55, 0.70};
  return fromHsl(hue, 0.65, kLightness[community % 3]);
}

std::string communityColour(std::size_t community) {
  const std::array<int, 3> rgb = communityRgb(community);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

}  // namespace varnok::tools
