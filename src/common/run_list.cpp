/*
 * Writes a folder's run count and first seed as a short text and reads it back. The parser eats
 * the text from the front, each step leaving the rest for the next, and the first mismatch gives
 * nullopt.
 */
#include "common/run_list.h"

#include <charconv>

namespace varnok {

namespace {

// The parser compares this whole, so a changed wording makes lists already written unreadable.
constexpr std::string_view kHead = "# varnok runs: the runs of this folder, a folder seed-SEED each\n";

// A whole decimal number at `text`'s start, the rest after it left in `text`.
template <typename Number>
bool take(std::string_view& text, Number& value) {
  // A leading space or plus sign fails here, as does a number too large for Number.
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
  return true;
}

bool skip(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

}  // namespace

std::string runListText(const RunList& list) {
  return std::string(kHead) + "runs " + std::to_string(list.runs) + " seed " + std::to_string(list.firstSeed) + "\n";
}

std::optional<RunList> parseRunList(std::string_view text) {
  RunList list;
  unsigned long long seed = 0;
  // The line end is required: "seed 123" cut short to "seed 12" is refused, not misread.
  if (!skip(text, kHead) || !skip(text, "runs ") || !take(text, list.runs) || !skip(text, " seed ") ||
      !take(text, seed) || !(text == "\n" || text == "\r\n"))
    return std::nullopt;
  // The last run's seed must be a seed too.
  if (list.runs < 1 || seed + static_cast<unsigned long long>(list.runs) - 1 > 0xffffffffULL) return std::nullopt;
  list.firstSeed = static_cast<std::uint32_t>(seed);
  return list;
}

std::string runFolderName(std::uint32_t seed) { return "seed-" + std::to_string(seed); }

}  // namespace varnok
