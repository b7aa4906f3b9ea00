/*
 * Makes outside text fit to parse or show. Both escaping functions run the same loop and differ
 * only in whether a backslash is kept; the excerpt goes through that loop too, after it is cut.
 * The UTF-8 repair walks the bytes once, copying well-formed sequences whole and writing one
 * replacement character per fault.
 */
#include "common/input_text.h"

#include <algorithm>

namespace varnok {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kExcerptBytes = 40;
}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
  // substr() stops at the end of a short text, so fewer than three bytes compare unequal and stay.
  // Only one mark is removed.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::string quotedExcerpt(std::string_view field) {
  const bool cut = field.size() > kExcerptBytes;
  std::string quoted(1, '\'');
  // Cutting comes before escaping, so the limit counts input bytes and no \xNN is split; 40
  // control bytes show as 160 characters.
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
    // A plain char may be signed, and a negative value would break the range test and the index
    // into kHex.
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

std::string validUtf8(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      result += text[at++];
      continue;
    }
    // The sequence's length and the range its second byte may take (which
    // rules out overlong forms, surrogates and code points past U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Counts the bytes accepted so far. It stays 0 for a byte that cannot lead a sequence: 0x80 to
    // 0xC1, or above 0xF4.
    std::size_t good = length == 0 ? 0 : 1;
    while (good > 0 && good < length && at + good < text.size()) {
      const auto next = static_cast<unsigned char>(text[at + good]);
      if (next < (good == 1 ? low : 0x80) || next > (good == 1 ? high : 0xBF)) break;
      ++good;
    }
    if (good == length && length > 0) {
      result.append(text.substr(at, length));
      at += length;
    } else {
      result += kReplacement;
      // E2 82 41 gives good = 2, so one U+FFFD stands for E2 82 and 41 is read afresh as "A".
      // Moving at least one byte keeps the loop going after a bad lead.
      at += std::max<std::size_t>(good, 1);  // a cut sequence counts as one fault
    }
  }
  return result;
}

}  // namespace varnok
