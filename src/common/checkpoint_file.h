#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../common/digest.h"
#include "../common/result_file.h"

namespace varnok {

// The fixed part of a saved search. The file holds, little-endian:
// "VARNOKCP", u32 format version, the fields of forEachHeaderField, a u32
// zero; then per individual an f64 fitness and one i32 gene per edge; then
// the u64 FNV-1a digest of every byte before it.
struct CheckpointHeader {
  std::uint32_t seed = 0;
  std::uint64_t networkDigest = 0;
  std::uint64_t parametersDigest = 0;
  int nodeCount = 0;
  int edgeCount = 0;
  int individuals = 0;
  int generation = 0;
  long long evaluations = 0;
  long long elapsedMs = 0;
  std::uint32_t randomState = 0;
};

inline constexpr std::uint32_t kCheckpointFormatVersion = 1;

// The header's fields after the magic and the version, in the order the
// file holds them; the writer and the reader both walk this one list, each
// field taking 4 or 8 bytes by its type.
template <typename Header, typename Visit>
constexpr void forEachHeaderField(Header& header, Visit visit) {
  visit(header.seed);
  visit(header.networkDigest);
  visit(header.parametersDigest);
  visit(header.nodeCount);
  visit(header.edgeCount);
  visit(header.individuals);
  visit(header.generation);
  visit(header.evaluations);
  visit(header.elapsedMs);
  visit(header.randomState);
}

// Writes a checkpoint whole or not at all, as a result file is written: the
// old file stays until the new one is complete. Linear in its size.
class CheckpointWriter {
 public:
  // Throws FatalError "cannot write PATH: reason" when the file cannot be made.
  CheckpointWriter(const std::string& path, const CheckpointHeader& header);
  ~CheckpointWriter();
  CheckpointWriter(const CheckpointWriter&) = delete;
  CheckpointWriter& operator=(const CheckpointWriter&) = delete;

  // Exactly header.individuals of these, each with header.edgeCount genes.
  void writeIndividual(double fitness, std::span<const int> genes);
  // Adds the digest and gives the file its name; throws FatalError on failure.
  void commit();

 private:
  void put(std::span<const unsigned char> bytes);
  void putU32(std::uint32_t value);
  void putU64(std::uint64_t value);
  void drain();

  std::string path_;
  ResultFile file_;
  Digest digest_;
  std::vector<unsigned char> buffer_;
  int error_ = 0;
};

// Reads a checkpoint, after checking that it is one, of this format
// version, whole and unchanged (its size and digest): a file that fails any
// check throws FatalError with one line saying which. Reads the file twice,
// once for the digest; memory beyond the caller's is a small buffer.
class CheckpointReader {
 public:
  explicit CheckpointReader(const std::string& path);
  ~CheckpointReader();
  CheckpointReader(const CheckpointReader&) = delete;
  CheckpointReader& operator=(const CheckpointReader&) = delete;

  const CheckpointHeader& header() const { return header_; }
  // The next individual: its fitness, and its genes into `genes` (resized).
  double readIndividual(std::vector<int>& genes);

 private:
  void get(unsigned char* bytes, std::size_t count);

  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::string path_;
  // Owned so that a refusal thrown from the constructor closes it too.
  std::unique_ptr<std::FILE, Closer> file_;
  CheckpointHeader header_;
};

}  // namespace varnok
