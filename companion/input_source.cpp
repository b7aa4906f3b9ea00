#include "input_source.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fatal_error.h"
#include "common/read_file.h"
#include "tool_error.h"

namespace varnok::tools {

namespace {

std::string readStandardInput() {
  std::string content;
  char chunk[1 << 16];
  std::size_t got;
  std::size_t checked = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    content.append(chunk, got);
    try {
      checked = checkForLines(content, checked, "standard input");
    } catch (const FatalError& error) {
      throw InputError(error.what());
    }
  }
  if (std::ferror(stdin)) throw InputError(std::string("cannot read standard input: ") + std::strerror(errno));
  return content;
}

bool isGzip(const std::string& content) {
  return content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0x1f &&
         static_cast<unsigned char>(content[1]) == 0x8b;
}

// Edge lists shrink some five to ten times under gzip; past this much, an
// inflation this many times the input is taken for a bomb, not an edge list.
constexpr std::size_t kBombFloor = std::size_t{256} << 20;
constexpr std::size_t kBombRatio = 100;

std::string inflateGzip(const std::string& packed, const std::string& name) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw InputError(name + ": cannot start gzip decompression");
  std::string content;
  content.resize(packed.size() * 4 + (1 << 16));
  std::size_t produced = 0;
  std::size_t consumed = 0;
  int status = Z_OK;
  // zlib counts in 32 bits, so the input and output are handed over in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  while (true) {
    if (produced == content.size()) content.resize(content.size() * 2);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + consumed));
    stream.avail_in = static_cast<uInt>(std::min(packed.size() - consumed, kPiece));
    stream.next_out = reinterpret_cast<Bytef*>(content.data() + produced);
    stream.avail_out = static_cast<uInt>(std::min(content.size() - produced, kPiece));
    const uInt inBefore = stream.avail_in;
    const uInt outBefore = stream.avail_out;
    status = inflate(&stream, Z_NO_FLUSH);
    consumed += inBefore - stream.avail_in;
    produced += outBefore - stream.avail_out;
    if (produced > kBombFloor && produced > kBombRatio * std::max<std::size_t>(consumed, 1)) {
      inflateEnd(&stream);
      throw InputError(name + ": the gzip data inflates to more than " + std::to_string(kBombRatio) +
                       " times its size (" + std::to_string(produced >> 20) + " MiB from " +
                       std::to_string(consumed >> 10) +
                       " KiB so far), far more than an edge list does: refused as "
                       "a likely gzip bomb (decompress it yourself if it is real)");
    }
    if (status == Z_STREAM_END) {
      // Another member may follow (as "cat a.gz b.gz" makes); trailing zero
      // padding is ignored, as gzip itself does.
      const std::size_t rest = packed.find_first_not_of('\0', consumed);
      if (rest == std::string::npos) break;
      consumed = rest;
      if (inflateReset(&stream) != Z_OK) break;
      continue;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == packed.size()) {
      inflateEnd(&stream);
      throw InputError(name + ": the gzip data ends early (a truncated download?)");
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      const std::string reason = stream.msg ? stream.msg : "corrupt data";
      inflateEnd(&stream);
      throw InputError(name + ": cannot decompress the gzip data: " + reason);
    }
  }
  inflateEnd(&stream);
  content.resize(produced);
  return content;
}

}  // namespace

std::string displayName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string readInput(const std::string& path, const std::string& what) {
  std::string content;
  if (path == "-") {
    content = readStandardInput();
  } else {
    try {
      content = readWholeFile(path, what);
    } catch (const FatalError& error) {
      throw InputError(error.what());
    }
  }
  if (!isGzip(content)) return content;
  std::string inflated = inflateGzip(content, displayName(path));
  try {
    checkForLines(inflated, 0, displayName(path));
  } catch (const FatalError& error) {
    throw InputError(error.what());
  }
  return inflated;
}

}  // namespace varnok::tools
