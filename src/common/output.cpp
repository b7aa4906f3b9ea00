/*
 * Collects text in one buffer and hands it to a FILE* or a string when room runs out, on a flush
 * or on a change of target. The formatting methods first make sure of room for their longest
 * result, then write straight into the buffer and advance used_. A failed file write or flush
 * drops the target, after which the write methods discard until the writer is redirected.
 */
#include "common/output.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace varnok {

namespace {
// Files get large writes; collecting writers are made per evaluation, so
// theirs is small. Either is taken on the first write: a writer that
// discards never allocates.
constexpr std::size_t kFileBufferSize = 1 << 20;
constexpr std::size_t kCollectingBufferSize = 1 << 16;

// The two digits of n, for 0 to 99, stand at text[2 * n] and text[2 * n + 1]: 47 is at 94 and 95.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// The decimal digits of `value`, two at a time; the trace is mostly such
// numbers, so this is its inner loop. Negative values take the library's
// way (the trace has none).
char* writeDecimal(char* out, int value) {
  if (value < 0) return std::to_chars(out, out + 11, value).ptr;
  unsigned rest = static_cast<unsigned>(value);
  const int digits = rest < 10           ? 1
                     : rest < 100        ? 2
                     : rest < 1000       ? 3
                     : rest < 10000      ? 4
                     : rest < 100000     ? 5
                     : rest < 1000000    ? 6
                     : rest < 10000000   ? 7
                     : rest < 100000000  ? 8
                     : rest < 1000000000 ? 9
                                         : 10;
  // The length must be known first because the digits are filled in from the right. For 12345, end
  // is out + 5; the loop places "45" and then "23", leaving rest = 1 for the first position. No
  // terminator is written.
  char* const end = out + digits;
  char* at = end;
  while (rest >= 100) {
    const unsigned pair = 2 * (rest % 100);
    rest /= 100;
    at -= 2;
    at[0] = kDigitPairs.text[pair];
    at[1] = kDigitPairs.text[pair + 1];
  }
  if (rest >= 10) {
    at[-2] = kDigitPairs.text[2 * rest];
    at[-1] = kDigitPairs.text[2 * rest + 1];
  } else {
    at[-1] = static_cast<char>('0' + rest);
  }
  return end;
}
}  // namespace

Output::Output(std::FILE* file) : file_(file) {}

Output::Output(std::string& collected) : collected_(&collected) {}

Output::~Output() {
  try {
    flush();
  } catch (...) {
    // Only a collecting writer can throw here (out of memory while unwinding);
    // its bytes are lost with the failed job anyway.
  }
}

// Keeps the first error only, with EIO where errno gave none, so failure() is never 0 after a
// failure. Clearing file_ is what makes discards() true.
void Output::fail(int error) {
  if (failure_ == 0) failure_ = error != 0 ? error : EIO;
  file_ = nullptr;
  used_ = 0;
}

void Output::drain() {
  if (used_ == 0) return;
  if (file_ != nullptr) {
    if (std::fwrite(buffer_.data(), 1, used_, file_) != used_) fail(errno);
  } else if (collected_ != nullptr) {
    collected_->append(buffer_.data(), used_);
  }
  used_ = 0;
}

// Drains before growing, so the buffer is empty when it is resized. A buffer that is already large
// enough is kept, even after a redirect to another kind of target.
void Output::makeRoom(std::size_t bytes) {
  drain();
  if (buffer_.size() < bytes)
    buffer_.resize(std::max(bytes, file_ != nullptr ? kFileBufferSize : kCollectingBufferSize));
}

void Output::write(std::string_view text) {
  if (text.empty() || discards()) return;
  if (used_ + text.size() > buffer_.size()) {
    // The buffered bytes must go out before a long text that bypasses the buffer, or the two would
    // change places.
    drain();
    if (text.size() > kCollectingBufferSize) {
      // drain() may just have failed and cleared file_, so it is tested again here.
      if (file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno);
      if (collected_ != nullptr) collected_->append(text);
      return;
    }
    makeRoom(text.size());
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

void Output::write(char c) {
  if (discards()) return;
  reserveRoom(1);
  buffer_[used_++] = c;
}

void Output::writeInt(long long value) {
  if (discards()) return;
  // The longest long long, "-9223372036854775808", takes 20 characters, so to_chars() cannot run
  // out of room.
  reserveRoom(24);
  char* begin = buffer_.data() + used_;
  auto result = std::to_chars(begin, begin + 24, value);
  used_ += static_cast<std::size_t>(result.ptr - begin);
}

void Output::writeEachFollowedBy(std::span<const int> values, char separator) {
  if (discards()) return;
  constexpr std::size_t kMostPerValue = 12;  // "-2147483648" and the separator
  constexpr std::size_t kValuesPerCheck = 4096;
  std::size_t next = 0;
  while (next < values.size()) {
    // Counts how many values fit even if each takes the full 12 bytes, so the inner loop needs no
    // check. An empty 65536-byte buffer has room for 5461.
    std::size_t room = (buffer_.size() - used_) / kMostPerValue;
    if (room == 0) {
      makeRoom(kMostPerValue * std::min(values.size() - next, kValuesPerCheck));
      room = (buffer_.size() - used_) / kMostPerValue;
    }
    const std::size_t end = std::min(values.size(), next + room);
    char* out = buffer_.data() + used_;
    for (; next < end; ++next) {
      out = writeDecimal(out, values[next]);
      *out++ = separator;
    }
    used_ = static_cast<std::size_t>(out - buffer_.data());
  }
}

void Output::writeFixed(double value) {
  // The largest double has 309 digits before the point; with sign, point and six decimals that is
  // 317 characters, so nothing is cut.
  char text[512];
  int length = std::snprintf(text, sizeof text, "%10.6f", value);
  if (length > 0) write(std::string_view(text, static_cast<std::size_t>(length)));
}

void Output::flush() {
  drain();
  // If drain() failed, file_ is null by now and the fflush is skipped.
  if (file_ != nullptr && std::fflush(file_) != 0) fail(errno);
}

// Flushes first, since the buffered bytes belong to the old target. failure_ is not reset, so an
// earlier error still shows while writes to the new target go through.
void Output::redirect(Target target) {
  flush();
  file_ = target.file;
  collected_ = target.collected;
}

void Output::redirect(std::FILE* file) { redirect(Target{file, nullptr}); }

void Output::redirect(std::string& collected) { redirect(Target{nullptr, &collected}); }

void Output::discard() { redirect(Target{nullptr, nullptr}); }

// Built on the first call and flushed by its destructor at normal exit.
Output& console() {
  static Output standardOutput(stdout);
  return standardOutput;
}

}  // namespace varnok
