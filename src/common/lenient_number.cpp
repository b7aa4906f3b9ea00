/*
 * Parses numbers from the front of a text and ignores whatever follows them.
 */
#include "common/lenient_number.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace varnok {

namespace {
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

std::optional<int> parseLenientInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The negative side reaches one further: "-2147483648" is read, "2147483648" is not.
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Checked after each digit, so the magnitude is at most 2147483648 before it is multiplied and
    // 64 bits cannot overflow, however long the text.
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

double parseLenientDouble(std::string_view text) {
  // strtod() needs a terminating NUL, which a string_view does not promise.
  const std::string terminated(text);
  return std::strtod(terminated.c_str(), nullptr);
}

}  // namespace varnok
