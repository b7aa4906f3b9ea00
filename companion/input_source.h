#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

struct z_stream_s;

namespace varnok::tools {

// An input read a block at a time: a file, or standard input for "-",
// inflated on the way when it is gzip data (recognised by its magic bytes,
// not its name; concatenated gzip members are read one after another). So a
// large input costs a block of memory, not its size. Throws an InputError
// "cannot read WHAT PATH: reason" or "PATH: ... gzip ..." on failure, and
// refuses data with no line feed in its first kLongestFirstLine bytes (a
// device such as /dev/zero) and gzip data that inflates far beyond what an
// edge list does.
class InputStream {
 public:
  InputStream(const std::string& path, const std::string& what);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The next piece of the content as it is, or false at its end.
  bool nextBlock(std::string_view& block);
  // The next run of whole lines, each with its line feed (the input's last
  // line perhaps without), a leading byte-order mark left out; false at the
  // end. The view lasts until the next call.
  bool nextLines(std::string_view& lines);

 private:
  bool readRaw();
  bool inflateSome(std::string_view& block);
  void checkLineLength(std::size_t lineLength);
  bool giveLines(std::string_view& lines);

  std::string name_;  // as messages show it
  std::string what_;
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  bool gzip_ = false;
  bool rawEnded_ = false;
  std::unique_ptr<z_stream_s> inflater_;
  std::string raw_;                // bytes read but not yet inflated
  std::size_t rawAt_ = 0;          // how much of raw_ is used
  std::string inflated_;           // the block inflated last
  std::size_t consumed_ = 0;       // raw bytes inflated so far
  std::size_t produced_ = 0;       // bytes they inflated to
  std::string carried_;            // a line begun in one block, for nextLines
  std::string lines_;              // a run of lines put together from blocks
  bool started_ = false;           // whether nextLines has looked for the byte-order mark
  bool memberEnded_ = false;       // a gzip member ended; another may follow
  std::size_t untilLineFeed_ = 0;  // bytes given before the first line feed (npos after it)
};

// The whole content of an input, read as InputStream reads it. Linear in the
// content; for small inputs (labels, covers, reports).
std::string readInput(const std::string& path, const std::string& what);

// How a path is named in messages: "standard input" for "-", and every byte
// that could steer a terminal (a line feed, an escape) written as \xNN.
std::string displayName(const std::string& path);

}  // namespace varnok::tools
