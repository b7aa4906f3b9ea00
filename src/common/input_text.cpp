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
  const bool cut = field.size() > kExcerptBytes;
  std::string quoted(1, '\'');
  quoted += escapedText(field.substr(0, kExcerptBytes));
  quoted += cut ? "'..." : "'";
  return quoted;
}

namespace {

std::string escaped(std::string_view text, bool keepBackslashes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && (c != '\\' || keepBackslashes)) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  return shown;
}

}  // namespace

std::string escapedText(std::string_view text) { return escaped(text, false); }

std::string escapedPath(std::string_view path) { return escaped(path, true); }

}  // namespace varnok
