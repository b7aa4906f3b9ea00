#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// A buffered text writer with fast integer formatting. It writes into a
// FILE*, into a std::string, or nowhere; the decoding trace runs through one
// of these, so it must cost little more than a memcpy per line.
//
// A write to a FILE* that fails is remembered (see failure()) and the writer
// discards everything from then on, so that callers can skip formatting.
class Output {
 public:
  explicit Output(std::FILE* file);  // nullptr discards everything
  explicit Output(std::string& collected);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Flushes what is left, but never throws: whoever needs the bytes or the
  // outcome calls flush() first.
  ~Output();

  // True when nothing written reaches anyone: formatting can be skipped.
  bool discards() const { return file_ == nullptr && collected_ == nullptr; }
  // The errno of the first failed write or flush of a FILE*, 0 while none failed.
  int failure() const { return failure_; }

  void write(std::string_view text);
  void write(char c);
  void writeInt(long long value);
  // Each value followed by `separator`, as writeInt() and write() would
  // give them, with one buffer check per run of values instead of two per
  // value: the trace is mostly such lists.
  void writeEachFollowedBy(std::span<const int> values, char separator);
  // printf "%10.6f"
  void writeFixed(double value);

  // Hands the buffered bytes to the target (and fflushes a FILE*).
  void flush();
  // Points the writer somewhere else, after flushing what it holds.
  void redirect(std::FILE* file);
  void redirect(std::string& collected);
  void discard();
  // Forgets what is buffered and not yet handed on.
  void dropBuffered() { used_ = 0; }

  // Where the writer writes, to point it back there later.
  struct Target {
    std::FILE* file;
    std::string* collected;
  };
  Target target() const { return {file_, collected_}; }
  void redirect(Target target);

 private:
  void drain();
  void reserveRoom(std::size_t bytes) {
    if (used_ + bytes > buffer_.size()) makeRoom(bytes);
  }
  void makeRoom(std::size_t bytes);
  void fail(int error);

  std::FILE* file_ = nullptr;
  int failure_ = 0;
  std::string* collected_ = nullptr;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// The process's standard output. Every message, progress line and trace line
// goes through it so that they keep their order.
Output& console();

}  // namespace varnok
