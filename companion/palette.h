#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace varnok::tools {

// The colour of community k (from 0): 24 hand-picked ones, then hues a golden
// angle apart at three lightnesses in turn, so that communities next to each
// other in a list (and most that meet in a drawing) stay apart however many
// there are. As "#rrggbb".
std::string communityColour(std::size_t community);

// The same as red, green and blue, 0 to 255.
std::array<int, 3> communityRgb(std::size_t community);

// How many colours are hand-picked (the report page takes them as they are
// and follows the same rule beyond).
inline constexpr std::size_t kPickedColours = 24;

}  // namespace varnok::tools
