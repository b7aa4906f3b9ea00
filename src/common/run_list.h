#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

// Which runs a folder of many runs holds: `runs` runs from `firstSeed` on,
// each in the folder seed-SEED. Written into the folder as kRunListName, so
// that a reader counts these runs and not the seed-S folders an earlier,
// larger --runs left beside them.
struct RunList {
  int runs = 0;
  std::uint32_t firstSeed = 0;
};

inline constexpr const char* kRunListName = "runs.txt";

// "# varnok runs: ..." and "runs N seed S", each line ended by a line feed.
std::string runListText(const RunList& list);

// The list a text holds, or nothing when it is not one (a header of its
// own, then whole numbers: at least one run, seeds within 32 bits). Linear
// in the text.
std::optional<RunList> parseRunList(std::string_view text);

// The name of a run's folder: "seed-" and its seed.
std::string runFolderName(std::uint32_t seed);

}  // namespace varnok
