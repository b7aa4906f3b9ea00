#include "common/input_text.h"

namespace varnok {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kExcerptBytes = 40;
}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::string quotedExcerpt(std::string_view field) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool cut = field.size() > kExcerptBytes;
  std::string quoted = "'";
  for (char c : field.substr(0, kExcerptBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '\\') {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    }
  }
  quoted += '\'';
  if (cut) quoted += "...";
  return quoted;
}

}  // namespace varnok
