#include "common/checkpoint_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "common/fatal_error.h"
#include "common/input_text.h"
#include "common/little_endian.h"

namespace varnok {

namespace {

constexpr unsigned char kMagic[8] = {'V', 'A', 'R', 'N', 'O', 'K', 'C', 'P'};
constexpr std::size_t kHeaderBytes = 72;
constexpr std::size_t kDigestBytes = 8;
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// The header's length: magic, version, the fields, the closing zero.
constexpr std::size_t headerBytes() {
  CheckpointHeader header;
  std::size_t bytes = sizeof kMagic + 4 + 4;
  forEachHeaderField(header, [&bytes](const auto& field) { bytes += sizeof(field) == 8 ? 8 : 4; });
  return bytes;
}
static_assert(headerBytes() == kHeaderBytes, "the header's fields and its length disagree");

std::uint64_t individualBytes(int edgeCount) { return 8 + 4 * static_cast<std::uint64_t>(edgeCount); }

[[noreturn]] void refuse(const std::string& path, const std::string& problem) {
  throw FatalError("cannot resume from " + escapedPath(path) + ": " + problem);
}

}  // namespace

CheckpointWriter::CheckpointWriter(const std::string& path, const CheckpointHeader& header)
    : path_(path), file_(path, ResultFile::Temporary::kReused) {
  if (!file_.isOpen()) {
    const int error = errno != 0 ? errno : EACCES;
    throw FatalError("cannot write " + escapedPath(path) + ": " + std::strerror(error));
  }
  buffer_.reserve(kBufferBytes);
  put(kMagic);
  putU32(kCheckpointFormatVersion);
  forEachHeaderField(header, [this](const auto& field) {
    if constexpr (sizeof(field) == 8) {
      putU64(static_cast<std::uint64_t>(field));
    } else {
      putU32(static_cast<std::uint32_t>(field));
    }
  });
  putU32(0);
}

CheckpointWriter::~CheckpointWriter() = default;

void CheckpointWriter::put(std::span<const unsigned char> bytes) {
  digest_.add(bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= kBufferBytes) drain();
}

void CheckpointWriter::putU32(std::uint32_t value) {
  unsigned char bytes[4];
  storeU32(bytes, value);
  put(bytes);
}

void CheckpointWriter::putU64(std::uint64_t value) {
  unsigned char bytes[8];
  storeU64(bytes, value);
  put(bytes);
}

void CheckpointWriter::drain() {
  if (error_ == 0 && !buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size())
    error_ = errno != 0 ? errno : EIO;
  buffer_.clear();
}

void CheckpointWriter::writeIndividual(double fitness, std::span<const int> genes) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &fitness, sizeof bits);
  putU64(bits);
  // Genes a block at a time, so that the buffer check is not per gene.
  unsigned char block[4096];
  std::size_t used = 0;
  for (const int gene : genes) {
    storeU32(block + used, static_cast<std::uint32_t>(gene));
    used += 4;
    if (used == sizeof block) {
      put(block);
      used = 0;
    }
  }
  put({block, used});
}

void CheckpointWriter::commit() {
  unsigned char bytes[8];
  storeU64(bytes, digest_.value());
  buffer_.insert(buffer_.end(), bytes, bytes + 8);
  drain();
  file_.commit(error_);
}

CheckpointReader::CheckpointReader(const std::string& path) : path_(path) {
  file_.reset(std::fopen(path.c_str(), "rb"));
  if (file_ == nullptr) refuse(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(::fileno(file_.get()), &info) != 0 || !S_ISREG(info.st_mode)) refuse(path, "not a regular file");
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);

  unsigned char head[kHeaderBytes] = {};
  const std::size_t got = std::fread(head, 1, kHeaderBytes, file_.get());
  if (got < sizeof kMagic || std::memcmp(head, kMagic, sizeof kMagic) != 0) refuse(path, "not a varnok checkpoint");
  if (got < kHeaderBytes || size < kHeaderBytes + kDigestBytes)
    refuse(path, "the file is truncated (" + std::to_string(size) + " bytes)");
  const std::uint32_t version = loadU32(head + 8);
  if (version != kCheckpointFormatVersion) {
    refuse(path, "it has format version " + std::to_string(version) + ", and this varnok reads version " +
                     std::to_string(kCheckpointFormatVersion));
  }
  const unsigned char* at = head + sizeof kMagic + 4;
  forEachHeaderField(header_, [&at](auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    if constexpr (sizeof(Field) == 8) {
      field = static_cast<Field>(loadU64(at));
      at += 8;
    } else {
      field = static_cast<Field>(loadU32(at));
      at += 4;
    }
  });
  if (header_.edgeCount < 0 || header_.individuals < 0) refuse(path, "the file is corrupt (negative counts)");

  const std::uint64_t expected = kHeaderBytes +
                                 static_cast<std::uint64_t>(header_.individuals) * individualBytes(header_.edgeCount) +
                                 kDigestBytes;
  if (size < expected)
    refuse(path, "the file is truncated (" + std::to_string(size) + " of " + std::to_string(expected) + " bytes)");
  if (size > expected) refuse(path, "the file is corrupt (" + std::to_string(size - expected) + " bytes too many)");

  // Everything before the digest, digested, then compared with it.
  Digest digest;
  digest.add(head);
  std::vector<unsigned char> buffer(kBufferBytes);
  std::uint64_t left = expected - kHeaderBytes - kDigestBytes;
  while (left > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (std::fread(buffer.data(), 1, take, file_.get()) != take)
      refuse(path, std::string("cannot read: ") + std::strerror(errno));
    digest.add({buffer.data(), take});
    left -= take;
  }
  unsigned char stored[kDigestBytes];
  if (std::fread(stored, 1, kDigestBytes, file_.get()) != kDigestBytes) refuse(path, "the file is truncated");
  if (loadU64(stored) != digest.value()) refuse(path, "the file is corrupt (its checksum does not match its content)");
  if (std::fseek(file_.get(), static_cast<long>(kHeaderBytes), SEEK_SET) != 0) refuse(path, std::strerror(errno));
}

CheckpointReader::~CheckpointReader() = default;

void CheckpointReader::get(unsigned char* bytes, std::size_t count) {
  if (std::fread(bytes, 1, count, file_.get()) != count) refuse(path_, "the file changed while it was read");
}

double CheckpointReader::readIndividual(std::vector<int>& genes) {
  unsigned char bits[8];
  get(bits, sizeof bits);
  const std::uint64_t raw = loadU64(bits);
  double fitness = 0.0;
  std::memcpy(&fitness, &raw, sizeof fitness);
  genes.resize(static_cast<std::size_t>(header_.edgeCount));
  unsigned char block[4096];
  std::size_t at = 0;
  while (at < genes.size()) {
    const std::size_t take = std::min(genes.size() - at, sizeof block / 4);
    get(block, take * 4);
    for (std::size_t k = 0; k < take; ++k) genes[at + k] = static_cast<int>(loadU32(block + 4 * k));
    at += take;
  }
  return fitness;
}

}  // namespace varnok
