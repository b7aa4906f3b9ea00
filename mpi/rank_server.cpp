#include "rank_server.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "evolution/evaluation_pool.h"
#include "evolution/gene_draw.h"
#include "evolution/random.h"
#include "fitness/evaluator.h"
#include "messages.h"
#include "roll_call.h"

namespace varnok::mpi {

namespace {

// A genome waiting on another rank for one of its threads.
struct Request {
  int tag = 0;  // the answer's
  bool discardTrace = false;
  bool drawHere = false;  // the genes are to be drawn here and sent back
  std::uint32_t streamState = 0;
  std::vector<int> genes;  // the message's header, then the genes
};

class RankServer {
 public:
  RankServer(int rank, const Network& network, int method, int threads)
      : rank_(rank), network_(network), method_(method), inFlight_(kGenomesInFlightPerThread * threads) {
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
      if (status.MPI_TAG < kFirstJobTag || status.MPI_TAG >= kFirstJobTag + inFlight_)
        endJob(rank_, "unexpected message from rank 0");
      Request request;
      request.tag = status.MPI_TAG;
      {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
          request.genes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      const std::size_t count = static_cast<std::size_t>(network_.edgeCount()) + kGenomeHeaderInts;
      request.genes.resize(count);
      // A genome has fewer than 2^30 genes: it travels as one message.
      MPI_Recv(request.genes.data(), static_cast<int>(count), MPI_INT, 0, status.MPI_TAG, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
      request.discardTrace = (request.genes[0] & kDiscardTrace) != 0;
      request.drawHere = (request.genes[0] & kDrawHere) != 0;
      request.streamState = static_cast<std::uint32_t>(request.genes[1]);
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
        const std::span<int> genes(request.genes.data() + kGenomeHeaderInts, request.genes.size() - kGenomeHeaderInts);
        if (request.drawHere) {
          RandomStream stream(request.streamState);
          drawGenome(network_, stream, genes);
        }
        const std::optional<double> score = evaluator.score(genes, method_, request.discardTrace ? nowhere : traceSink);
        traceSink.flush();
        char header[kAnswerHeaderBytes] = {};
        encodeAnswer({score.has_value(), score.value_or(0.0), trace.size()}, header);
        const int tag = request.tag;
        MPI_Send(header, kAnswerHeaderBytes, MPI_BYTE, 0, tag, MPI_COMM_WORLD);
        sendPieces(trace.data(), trace.size(), 0, tag);
        if (request.drawHere) sendPieces(genes.data(), genes.size(), 0, tag);
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(request.genes));  // genome buffers go round, not back to the system
      }
    } catch (const std::bad_alloc&) {
      endJob(rank_, "out of memory");
    } catch (const std::exception& error) {
      endJob(rank_, error.what());
    }
  }

  int rank_;
  const Network& network_;
  int method_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int inFlight_;  // the most genomes rank 0 keeps here at once
  std::deque<Request> queue_;
  std::vector<std::vector<int>> spare_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace

void serveEvaluations(int rank) {
  try {
    std::int64_t header[4];
    RollCallAnswer rollCall;
    receiveQuietly(header, 4, MPI_INT64_T, 0, kStartTag, &rollCall);
    if (header[0] == 0) return;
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
    const int threads = std::min(usefulWorkers(availableCpus(), edgeCount), kMostThreadsPerRank);
    RankServer server(rank, network, method, threads);
    MPI_Send(&threads, 1, MPI_INT, 0, kThreadsTag, MPI_COMM_WORLD);
    server.serve(rollCall);
  } catch (const std::bad_alloc&) {
    endJob(rank, "out of memory");
  } catch (const std::exception& error) {
    endJob(rank, error.what());
  }
}

}  // namespace varnok::mpi
