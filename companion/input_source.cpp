#include "input_source.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/input_text.h"
#include "common/read_file.h"
#include "tool_error.h"

namespace varnok::tools {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Edge lists shrink some five to ten times under gzip; past this much, an
// inflation this many times the input is taken for a bomb, not an edge list.
constexpr std::size_t kBombFloor = std::size_t{256} << 20;
constexpr std::size_t kBombRatio = 100;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string displayName(const std::string& path) { return path == "-" ? "standard input" : escapedPath(path); }

InputStream::InputStream(const std::string& path, const std::string& what) : name_(displayName(path)), what_(what) {
  if (path == "-") {
    file_ = stdin;
  } else {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      // Windows says "Permission denied" for a folder; say what it is everywhere.
      std::error_code ignored;
      const int error = std::filesystem::is_directory(path, ignored) ? EISDIR : errno;
      throw InputError("cannot read " + what + " " + name_ + ": " + std::strerror(error));
    }
    ownsFile_ = true;
  }
  try {
    while (raw_.size() < 2 && readRaw()) {
    }
  } catch (...) {
    if (ownsFile_) std::fclose(file_);
    throw;
  }
  gzip_ =
      raw_.size() >= 2 && static_cast<unsigned char>(raw_[0]) == 0x1f && static_cast<unsigned char>(raw_[1]) == 0x8b;
  if (gzip_) {
    inflater_ = std::make_unique<z_stream>();  // zeroed: zlib's own allocator
    if (inflateInit2(inflater_.get(), 16 + MAX_WBITS) != Z_OK) {
      inflater_.reset();
      if (ownsFile_) std::fclose(file_);
      throw InputError(name_ + ": cannot start gzip decompression");
    }
  }
}

InputStream::~InputStream() {
  if (inflater_) inflateEnd(inflater_.get());
  if (ownsFile_) std::fclose(file_);
}

// Appends up to a block of raw bytes after the unused ones; false at the end.
bool InputStream::readRaw() {
  if (rawEnded_) return false;
  raw_.erase(0, rawAt_);
  rawAt_ = 0;
  const std::size_t before = raw_.size();
  raw_.resize(before + kBlock);
  const std::size_t got = std::fread(raw_.data() + before, 1, kBlock, file_);
  raw_.resize(before + got);
  if (got < kBlock) {
    if (std::ferror(file_)) {
      const std::string reason = std::strerror(errno);
      throw InputError("cannot read " + what_ + " " + name_ + ": " + reason);
    }
    rawEnded_ = true;
  }
  return got > 0;
}

bool InputStream::inflateSome(std::string_view& block) {
  z_stream& stream = *inflater_;
  inflated_.resize(kBlock);
  while (true) {
    if (memberEnded_) {
      // Another member may follow (as "cat a.gz b.gz" makes); trailing zero
      // padding is ignored, as gzip itself does.
      while ((rawAt_ = raw_.find_first_not_of('\0', rawAt_)) == std::string::npos) {
        rawAt_ = raw_.size();
        if (!readRaw()) return false;
      }
      if (inflateReset(&stream) != Z_OK) throw InputError(name_ + ": cannot restart gzip decompression");
      memberEnded_ = false;
    }
    if (rawAt_ == raw_.size() && !readRaw())
      throw InputError(name_ + ": the gzip data ends early (a truncated download?)");
    stream.next_in = reinterpret_cast<Bytef*>(raw_.data() + rawAt_);
    stream.avail_in = static_cast<uInt>(raw_.size() - rawAt_);
    stream.next_out = reinterpret_cast<Bytef*>(inflated_.data());
    stream.avail_out = static_cast<uInt>(kBlock);
    const uInt inBefore = stream.avail_in;
    const int status = inflate(&stream, Z_NO_FLUSH);
    rawAt_ += inBefore - stream.avail_in;
    consumed_ += inBefore - stream.avail_in;
    const std::size_t out = kBlock - stream.avail_out;
    produced_ += out;
    if (produced_ > kBombFloor && produced_ > kBombRatio * std::max<std::size_t>(consumed_, 1)) {
      throw InputError(name_ + ": the gzip data inflates to more than " + std::to_string(kBombRatio) +
                       " times its size (" + std::to_string(produced_ >> 20) + " MiB from " +
                       std::to_string(consumed_ >> 10) +
                       " KiB so far), far more than an edge list does: refused as "
                       "a likely gzip bomb (decompress it yourself if it is real)");
    }
    if (status == Z_STREAM_END) {
      memberEnded_ = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      throw InputError(name_ + ": cannot decompress the gzip data: " + (stream.msg ? stream.msg : "corrupt data"));
    }
    if (out > 0) {
      block = std::string_view(inflated_.data(), out);
      return true;
    }
  }
}

bool InputStream::nextBlock(std::string_view& block) {
  if (gzip_) {
    if (!inflateSome(block)) return false;
  } else {
    if (rawAt_ == raw_.size() && !readRaw()) return false;
    block = std::string_view(raw_).substr(rawAt_);
    rawAt_ = raw_.size();
  }
  if (untilLineFeed_ != std::string::npos) {
    if (block.find('\n') != std::string_view::npos) {
      untilLineFeed_ = std::string::npos;
    } else if ((untilLineFeed_ += block.size()) >= kLongestFirstLine) {
      throw InputError(noLineFeedMessage(name_));
    }
  }
  return true;
}

void InputStream::checkLineLength(std::size_t lineLength) {
  if (lineLength >= kLongestFirstLine)
    throw InputError(name_ + ": a line longer than " + std::to_string(kLongestFirstLine >> 20) +
                     " MiB, so this is no file of lines (binary data?)");
}

bool InputStream::nextLines(std::string_view& lines) {
  std::string_view block;
  while (nextBlock(block)) {
    const std::size_t lastFeed = block.rfind('\n');
    if (lastFeed == std::string_view::npos || !started_) {
      // Until the first run is out, everything goes through carried_, so
      // that a byte-order mark split over two blocks is still seen whole.
      const std::size_t carriedFeed =
          lastFeed == std::string_view::npos ? std::string::npos : carried_.size() + lastFeed;
      carried_.append(block);
      if (carriedFeed == std::string::npos) {
        checkLineLength(carried_.size());
        continue;
      }
      lines_.assign(carried_, 0, carriedFeed + 1);
      carried_.erase(0, carriedFeed + 1);
    } else if (carried_.empty()) {
      carried_.assign(block.substr(lastFeed + 1));
      lines = block.substr(0, lastFeed + 1);
      return true;
    } else {
      lines_.assign(carried_);
      lines_.append(block.substr(0, lastFeed + 1));
      carried_.assign(block.substr(lastFeed + 1));
    }
    return giveLines(lines);
  }
  if (carried_.empty()) return false;
  lines_.swap(carried_);
  carried_.clear();
  return giveLines(lines);
}

bool InputStream::giveLines(std::string_view& lines) {
  lines = lines_;
  if (!started_) {
    started_ = true;
    if (lines.substr(0, kByteOrderMark.size()) == kByteOrderMark) lines.remove_prefix(kByteOrderMark.size());
  }
  return true;
}

std::string readInput(const std::string& path, const std::string& what) {
  InputStream input(path, what);
  std::string content;
  for (std::string_view block; input.nextBlock(block);) content.append(block);
  return content;
}

}  // namespace varnok::tools
