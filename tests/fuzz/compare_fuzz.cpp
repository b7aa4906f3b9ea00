// libFuzzer target: any bytes as two covers for compare (split at the first
// NUL byte, or in the middle). Whatever they hold, the measures stay in
// their ranges and do not depend on which cover comes first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cover.h"
#include "covers/cover_measures.h"

namespace {

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * (1.0 + std::fabs(a) + std::fabs(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnok;
  using namespace varnok::tools;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t split = bytes.find('\0');
  if (split == std::string_view::npos) split = size / 2;
  const std::string first(bytes.substr(0, split));
  const std::string second(bytes.substr(std::min(size, split + 1)));
  NameTable names;
  const Cover x = readCover(first, names);
  const Cover y = readCover(second, names);
  if (x.communities.empty() || y.communities.empty()) return 0;
  const int universe = names.size();
  const OverlappingNmi xy = overlappingNmi(x, y, universe);
  const OverlappingNmi yx = overlappingNmi(y, x, universe);
  const double omega = omegaIndex(x, y, universe);
  const BestMatchF1 f1 = bestMatchF1(x, y, universe);
  const bool inRange = xy.max >= -1e-9 && xy.max <= 1 + 1e-9 && xy.lfk <= 1 + 1e-9 && xy.lfk >= -1e-9 &&
                       omega <= 1 + 1e-9 && f1.mean >= 0 && f1.mean <= 1 && f1.xToY <= 1 && f1.yToX <= 1;
  const bool symmetric = near(xy.max, yx.max) && near(xy.lfk, yx.lfk) && near(omega, omegaIndex(y, x, universe));
  if (!inRange || !symmetric || std::isnan(omega)) __builtin_trap();
  return 0;
}
