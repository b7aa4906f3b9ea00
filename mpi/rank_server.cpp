#include "rank_server.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "evolution/evaluation_pool.h"
#include "evolution/genome_recipe.h"
#include "fitness/evaluator.h"
#include "messages.h"
#include "parent_store.h"
#include "rank_runs.h"
#include "roll_call.h"

namespace varnok::mpi {

namespace {

// A genome waiting on another rank for one of its threads: its genes, or
// its recipe with the parents it names (found when it came, so that an
// announcement after it cannot take them away).
struct Request {
  int tag = 0;  // the answer's
  int flags = 0;
  std::vector<int> message;  // the flags, then the genes or the recipe
  GenomeRecipe recipe;
  std::vector<GeneChange> changes;
  HeldGenome parent;
  HeldGenome otherParent;
};

class RankServer {
 public:
  RankServer(int rank, const Network& network, int method, int threads)
      : rank_(rank),
        network_(network),
        method_(method),
        inFlight_(kGenomesInFlightPerThread * threads),
        parents_(network) {
    for (int k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
  }
  ~RankServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Takes what rank 0 sends until it says stop.
  void serve(RollCallAnswer& rollCall) {
    while (true) {
      const MPI_Status status = probeQuietly(0, rollCall);
      if (status.MPI_TAG == kStopTag) {
        MPI_Recv(nullptr, 0, MPI_BYTE, 0, kStopTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        return;
      }
      if (status.MPI_TAG == kParentsTag) {
        takeParents(status);
        continue;
      }
      if (status.MPI_TAG < kFirstJobTag || status.MPI_TAG >= kFirstJobTag + inFlight_)
        endJob(rank_, "unexpected message from rank 0");
      Request request;
      request.tag = status.MPI_TAG;
      {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
          request.message = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      receiveWhole(status, request.message);
      request.flags = request.message[0];
      if ((request.flags & kMakeHere) != 0) {
        const int* at = request.message.data() + kJobHeaderInts;
        int kind = 0;
        if (!readRecipe(at, request.message.data() + request.message.size(), network_.edgeCount(), kind, request.recipe,
                        request.changes) ||
            kind == kGenesFollow) {
          endJob(rank_, "a recipe from rank 0 is malformed");
        }
        if (request.recipe.kind != GenomeRecipe::Kind::kDrawn) request.parent = held(request.recipe.parent.id);
        if (request.recipe.kind == GenomeRecipe::Kind::kCrossed) {
          request.otherParent = held(request.recipe.otherParent.id);
        }
      } else if (request.message.size() != kJobHeaderInts + static_cast<std::size_t>(network_.edgeCount())) {
        endJob(rank_, "a genome from rank 0 has the wrong length");
      }
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(request));
      }
      ready_.notify_one();
    }
  }

 private:
  void work() {
    try {
      Evaluator evaluator(network_);
      std::string trace;
      std::vector<int> madeGenes;
      while (true) {
        Request request;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
          if (queue_.empty()) return;
          request = std::move(queue_.front());
          queue_.pop_front();
        }
        trace.clear();
        Output traceSink(trace);
        Output nowhere(nullptr);
        std::span<const int> genes(request.message.data() + kJobHeaderInts, request.message.size() - kJobHeaderInts);
        const bool made = (request.flags & kMakeHere) != 0;
        if (made) {
          madeGenes.resize(static_cast<std::size_t>(network_.edgeCount()));
          makeGenome(request.recipe, request.parent ? request.parent->genes(network_) : std::span<const int>{},
                     request.otherParent ? request.otherParent->genes(network_) : std::span<const int>{}, network_,
                     madeGenes);
          genes = madeGenes;
        }
        const bool discard = (request.flags & kDiscardTrace) != 0;
        const std::optional<double> score = evaluator.score(genes, method_, discard ? nowhere : traceSink);
        traceSink.flush();
        char header[kAnswerHeaderBytes] = {};
        encodeAnswer({score.has_value(), score.value_or(0.0), trace.size()}, header);
        const int tag = request.tag;
        MPI_Send(header, kAnswerHeaderBytes, MPI_BYTE, 0, tag, MPI_COMM_WORLD);
        sendPieces(trace.data(), trace.size(), 0, tag);
        if (made && (request.flags & kGenesBack) != 0) sendPieces(genes.data(), genes.size(), 0, tag);
        request.parent.reset();
        request.otherParent.reset();
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(request.message));  // message buffers go round, not back to the system
      }
    } catch (const std::bad_alloc&) {
      endJob(rank_, "out of memory");
    } catch (const std::exception& error) {
      endJob(rank_, error.what());
    }
  }

  // A message as long as it is: it has far fewer than 2^31 ints.
  static void receiveWhole(const MPI_Status& status, std::vector<int>& message) {
    int count = 0;
    MPI_Get_count(&status, MPI_INT, &count);
    message.resize(static_cast<std::size_t>(std::max(count, 0)));
    MPI_Recv(message.data(), count, MPI_INT, 0, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }

  void takeParents(const MPI_Status& status) {
    std::vector<int> message;
    receiveWhole(status, message);
    const auto receiveGenes = [](std::span<int> genes) {
      MPI_Recv(genes.data(), static_cast<int>(genes.size()), MPI_INT, 0, kParentsTag, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
    };
    if (!parents_.take(message, receiveGenes)) endJob(rank_, "an announcement of parents from rank 0 is malformed");
  }

  HeldGenome held(std::uint64_t id) const {
    HeldGenome genome = parents_.find(id);
    if (!genome) endJob(rank_, "rank 0 named a parent that this rank does not hold");
    return genome;
  }

  int rank_;
  const Network& network_;
  int method_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int inFlight_;  // the most genomes rank 0 keeps here at once
  std::deque<Request> queue_;
  std::vector<std::vector<int>> spare_;
  ParentStore parents_;  // only the thread that takes rank 0's messages reads or changes it
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace

void serveEvaluations(int rank) {
  try {
    const int cpus = availableCpus();
    MPI_Send(&cpus, 1, MPI_INT, 0, kCpusTag, MPI_COMM_WORLD);
    std::int64_t header[4];
    RollCallAnswer rollCall;
    receiveQuietly(header, 4, MPI_INT64_T, 0, kStartTag, &rollCall);
    if (header[0] == kStartNothing) return;
    const int edgeCount = static_cast<int>(header[1]);
    const int nodeCount = static_cast<int>(header[2]);
    const int method = static_cast<int>(header[3]);
    std::vector<int> ends(2 * static_cast<std::size_t>(edgeCount));
    receivePieces(ends.data(), ends.size(), 0, kEdgesTag);
    std::vector<EdgeEnds> edges(static_cast<std::size_t>(edgeCount));
    for (int e = 0; e < edgeCount; ++e) edges[e] = {ends[2 * e], ends[2 * e + 1]};
    std::vector<int>().swap(ends);
    Network network;
    network.build(nodeCount, edges);
    std::vector<EdgeEnds>().swap(edges);
    if (header[0] == kStartRuns) {
      SearchKind search = SearchKind::kClassic;
      const Parameters parameters = receiveParameters(rollCall, search);
      serveRuns(rank, network, parameters, search, cpus, rollCall);
      return;
    }
    RankServer server(rank, network, method, threadsOfRank(cpus, edgeCount));
    server.serve(rollCall);
  } catch (const std::bad_alloc&) {
    endJob(rank, "out of memory");
  } catch (const std::exception& error) {
    endJob(rank, error.what());
  }
}

}  // namespace varnok::mpi
