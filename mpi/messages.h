#pragma once

// What rank 0 and the other ranks of varnok-mpi say to each other, and the
// small tools both sides use to say it.
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

#include "evolution/run_plan.h"
#include "recipe_record.h"

namespace varnok::mpi {

// Message tags. Rank 0 keeps two genomes in flight per thread of a rank, so
// that a thread finds the next one waiting when it finishes one; the k-th
// of them and the answer to it travel with tag kFirstJobTag + k.
constexpr int kStartTag = 1;  // what the network that follows is for: one of these
constexpr std::int64_t kStartNothing = 0;
constexpr std::int64_t kStartScoring = 1;
constexpr std::int64_t kStartRuns = 2;
constexpr int kEdgesTag = 2;
constexpr int kCpusTag = 3;  // what a rank sends first: the CPUs it may use
constexpr int kStopTag = 4;
constexpr int kPresentTag = 5;  // a rank's answer to the roll call after a stop signal
constexpr int kParentsTag = 6;  // after each sort, the parents plans may name (recipe_record.h)
// Whole runs (varnok-mpi --runs, rank_runs.h): the parameters, how many
// runs a rank takes at once, an order to run a seed at one of those places,
// a rank's word that it is still there, and the answer of place k, which
// travels with tag kFirstRunDoneTag + k.
constexpr int kParametersTag = 7;
constexpr int kPlacesTag = 8;
constexpr int kRunTag = 9;
constexpr int kAliveTag = 10;
constexpr int kFirstRunDoneTag = 4096;
constexpr int kFirstJobTag = 16;
constexpr int kMostThreadsPerRank = kMostThreads;
constexpr int kGenomesInFlightPerThread = 2;

// The threads a rank scores with: one per CPU of its set, as far as the
// network's size makes them worth it. Each rank sends its CPU count as soon
// as it starts, so rank 0 knows its scorers without waiting for the rank to
// build its copy of the network; the first genomes wait on the rank
// meanwhile.
int threadsOfRank(int cpus, int edgeCount);

// MPI counts in int: long arrays travel in pieces of at most this many elements.
constexpr std::size_t kPiece = std::size_t{1} << 28;

// A job's message: one int of flags, then the genes, or (kMakeHere) the
// genome's recipe, which names its parents: the rank holds them, made as
// they were announced. Its answer is the AnswerHeader, the trace, and, for
// a random genome drawn there (kGenesBack), the genes.
constexpr std::size_t kJobHeaderInts = 1;
constexpr int kDiscardTrace = 1;
constexpr int kMakeHere = 2;
constexpr int kGenesBack = 4;

// The answer's fixed part: whether there is a score, the score, the trace's
// length, in that order, each in the sender's byte order (the ranks of one
// job share it).
struct AnswerHeader {
  bool hasScore = false;
  double score = 0.0;
  std::uint64_t traceLength = 0;
};
constexpr int kAnswerHeaderBytes = 1 + sizeof(double) + sizeof(std::uint64_t);

inline void encodeAnswer(const AnswerHeader& answer, char* bytes) {
  bytes[0] = answer.hasScore ? 1 : 0;
  std::memcpy(bytes + 1, &answer.score, sizeof answer.score);
  std::memcpy(bytes + 1 + sizeof answer.score, &answer.traceLength, sizeof answer.traceLength);
}

inline AnswerHeader decodeAnswer(const char* bytes) {
  AnswerHeader answer;
  answer.hasScore = bytes[0] != 0;
  std::memcpy(&answer.score, bytes + 1, sizeof answer.score);
  std::memcpy(&answer.traceLength, bytes + 1 + sizeof answer.score, sizeof answer.traceLength);
  return answer;
}

template <typename T>
inline MPI_Datatype typeOf() {
  if constexpr (std::is_same_v<T, int>) return MPI_INT;
  return MPI_BYTE;
}

template <typename T>
void sendPieces(const T* data, std::size_t count, int rank, int tag) {
  for (std::size_t at = 0; at < count; at += kPiece)
    MPI_Send(data + at, static_cast<int>(std::min(kPiece, count - at)), typeOf<T>(), rank, tag, MPI_COMM_WORLD);
}

template <typename T>
void receivePieces(T* data, std::size_t count, int rank, int tag) {
  for (std::size_t at = 0; at < count; at += kPiece)
    MPI_Recv(data + at, static_cast<int>(std::min(kPiece, count - at)), typeOf<T>(), rank, tag, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
}

// Waiting without the busy polling of a blocking MPI call, which would take
// a CPU from the evaluations running beside it. The pause grows from 20
// microseconds to 2 milliseconds while nothing happens: with two genomes in
// flight per thread a late look delays no thread, and on a machine whose
// CPUs are all scoring, shorter pauses measured slower, not faster.
class QuietWait {
 public:
  void pause() {
    std::this_thread::sleep_for(pause_);
    grow();
  }
  // The pause to take now; the next one is longer.
  std::chrono::microseconds next() {
    const auto now = pause_;
    grow();
    return now;
  }
  void reset() { pause_ = std::chrono::microseconds(20); }

 private:
  void grow() { pause_ = std::min(pause_ * 2, std::chrono::microseconds(2000)); }

  std::chrono::microseconds pause_{20};
};

class RollCallAnswer;

// MPI_Recv and MPI_Probe without their busy polling; between looks, a rank
// other than 0 answers the roll call that follows a stop signal.
void receiveQuietly(void* data, int count, MPI_Datatype type, int rank, int tag, RollCallAnswer* answer = nullptr);
MPI_Status probeQuietly(int rank, RollCallAnswer& answer);

// Says what failed on this rank and ends the whole job.
[[noreturn]] void endJob(int rank, const char* what);

}  // namespace varnok::mpi
