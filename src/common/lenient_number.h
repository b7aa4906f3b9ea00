#pragma once

#include <optional>
#include <string_view>

namespace varnok {

// Reads an integer the way the C library's atoi does: leading white space,
// an optional sign, then decimal digits up to the first other character; no
// digits reads 0. Returns nothing when the number does not fit a 32-bit
// signed integer (where atoi itself would be undefined).
std::optional<int> parseLenientInt(std::string_view text);

// Reads a double the way atof does.
double parseLenientDouble(std::string_view text);

}  // namespace varnok
