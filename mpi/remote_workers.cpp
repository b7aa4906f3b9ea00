#include "remote_workers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/result_file.h"
#include "messages.h"
#include "rank_runs.h"

namespace varnok::mpi {

namespace {

// One genome on its way to a rank and back.
struct Errand {
  int rank = 0;
  int tag = 0;
  std::vector<int>* message = nullptr;  // the flags, then the genes or the recipe
  std::string* trace = nullptr;         // what comes back, when asked for
  std::span<int> genesBack;             // where a genome drawn there comes back to
  char answer[kAnswerHeaderBytes] = {};
  MPI_Request sent = MPI_REQUEST_NULL;
  MPI_Request answered = MPI_REQUEST_NULL;
  std::chrono::steady_clock::time_point sentAt;
  bool done = false;
};

}  // namespace

// The one thread of rank 0 that talks to the other ranks while the search
// runs: it starts each errand's send and receive, watches them all with
// MPI_Test, and wakes the scorer whose answer is in. It sleeps between
// looks, a little longer each time nothing happens, and at once when a new
// errand comes.
class Courier {
 public:
  Courier(int ranks, std::chrono::seconds patience, LastResults& lastResults)
      : ranks_(ranks), patience_(patience), lastResults_(lastResults), thread_([this] { run(); }) {}
  ~Courier() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    arrived_.notify_one();
    thread_.join();
  }

  void carry(Errand& errand) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back({&errand, nullptr});
    }
    arrived_.notify_one();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return errand.done; });
  }

  // Queued behind the errands of the plans made before it, ahead of those
  // of the plans made after. Every scorer passes the same one on.
  void announce(std::span<const std::uint64_t> ids, std::span<const NewParent> newParents) {
    std::lock_guard lock(mutex_);
    if (std::equal(ids.begin(), ids.end(), announced_.begin(), announced_.end())) return;
    announced_.assign(ids.begin(), ids.end());
    auto announcement = std::make_unique<Announcement>();
    writeAnnouncement(ids, newParents, announcement->message);
    for (const NewParent& parent : newParents)
      if (parent.recipe == nullptr) announcement->genes.push_back(parent.genome.genes);
    incoming_.push_back({nullptr, std::move(announcement)});
    arrived_.notify_one();
  }

 private:
  // The parents announced after a sort, as every rank is to be told them;
  // the genes of those without a recipe stay in the population until the
  // ranks have them.
  struct Announcement {
    std::vector<int> message;
    std::vector<std::span<const int>> genes;
    std::vector<MPI_Request> sent;
  };
  struct Item {
    Errand* errand;
    std::unique_ptr<Announcement> announcement;
  };

  // Started, not waited for: a rank that stops taking messages is noticed
  // by the errands that follow. The message has far fewer than 2^31 ints,
  // and a genome fewer than 2^30 genes: each travels as one message.
  void send(Announcement& announcement) const {
    for (int rank = 1; rank < ranks_; ++rank) {
      announcement.sent.emplace_back();
      MPI_Isend(announcement.message.data(), static_cast<int>(announcement.message.size()), MPI_INT, rank, kParentsTag,
                MPI_COMM_WORLD, &announcement.sent.back());
      for (const std::span<const int> genes : announcement.genes) {
        announcement.sent.emplace_back();
        MPI_Isend(genes.data(), static_cast<int>(genes.size()), MPI_INT, rank, kParentsTag, MPI_COMM_WORLD,
                  &announcement.sent.back());
      }
    }
  }

  void run() {
    std::list<Errand*> underway;
    std::list<std::unique_ptr<Announcement>> announcing;
    QuietWait wait;
    while (true) {
      std::vector<Item> fresh;
      {
        std::unique_lock lock(mutex_);
        if (underway.empty() && announcing.empty()) {
          arrived_.wait(lock, [&] { return stopping_ || !incoming_.empty(); });
        } else if (incoming_.empty()) {
          arrived_.wait_for(lock, wait.next(), [&] { return !incoming_.empty(); });
        }
        if (stopping_ && underway.empty() && incoming_.empty() && announcing.empty()) return;
        fresh.swap(incoming_);
      }
      for (Item& item : fresh) {
        if (item.announcement) {
          send(*item.announcement);
          announcing.push_back(std::move(item.announcement));
          continue;
        }
        Errand* errand = item.errand;
        errand->sentAt = std::chrono::steady_clock::now();
        MPI_Isend(errand->message->data(), static_cast<int>(errand->message->size()), MPI_INT, errand->rank,
                  errand->tag, MPI_COMM_WORLD, &errand->sent);
        MPI_Irecv(errand->answer, kAnswerHeaderBytes, MPI_BYTE, errand->rank, errand->tag, MPI_COMM_WORLD,
                  &errand->answered);
        underway.push_back(errand);
      }
      bool progress = !fresh.empty();
      for (auto it = announcing.begin(); it != announcing.end();) {
        int sent = 0;
        MPI_Testall(static_cast<int>((*it)->sent.size()), (*it)->sent.data(), &sent, MPI_STATUSES_IGNORE);
        it = sent ? announcing.erase(it) : std::next(it);
      }
      for (auto it = underway.begin(); it != underway.end();) {
        Errand& errand = **it;
        int answered = 0;
        MPI_Test(&errand.answered, &answered, MPI_STATUS_IGNORE);
        if (!answered) {
          giveUpOnLateRank(errand);
          ++it;
          continue;
        }
        slowest_ = std::max(slowest_, std::chrono::steady_clock::now() - errand.sentAt);
        // The genome has arrived, so its send completes; the trace follows
        // right behind the answer.
        MPI_Wait(&errand.sent, MPI_STATUS_IGNORE);
        const std::uint64_t traceLength = decodeAnswer(errand.answer).traceLength;
        errand.trace->resize(traceLength);
        receivePieces(errand.trace->data(), traceLength, errand.rank, errand.tag);
        receivePieces(errand.genesBack.data(), errand.genesBack.size(), errand.rank, errand.tag);
        {
          std::lock_guard lock(mutex_);
          errand.done = true;
        }
        finished_.notify_all();
        it = underway.erase(it);
        progress = true;
      }
      if (progress) wait.reset();
    }
  }

  // A rank that was stopped (not killed), or whose host is cut off, would
  // be waited for for ever: past the patience, and a hundred times the
  // slowest answer so far, the job writes the best of the last generation
  // that finished and ends with a line that names the rank.
  void giveUpOnLateRank(const Errand& errand) const {
    const auto waited = std::chrono::steady_clock::now() - errand.sentAt;
    if (waited < patience_ || waited < 100 * slowest_) return;
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
    const std::string written = lastResults_.write();
    std::fprintf(stderr, "varnok-mpi: rank %d has sent no answer for %lld s (stopped, or lost?); ending the job%s%s\n",
                 errand.rank, seconds, written.empty() ? "" : "; ", written.c_str());
    std::fflush(stderr);
    removeResultTemporaries();
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
  }

  const int ranks_;
  const std::chrono::steady_clock::duration patience_;
  LastResults& lastResults_;
  std::chrono::steady_clock::duration slowest_{0};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable finished_;
  std::vector<Item> incoming_;
  std::vector<std::uint64_t> announced_;
  bool stopping_ = false;
  std::thread thread_;
};

namespace {

// On rank 0: one genome slot of another rank, seen as a scorer of the pool.
class RemoteScorer : public GenomeScorer {
 public:
  RemoteScorer(std::shared_ptr<Courier> courier, int rank, int tag)
      : courier_(std::move(courier)), rank_(rank), tag_(tag) {}

  std::optional<double> score(std::span<const int> genes, int /*method*/, Output& trace) override {
    message_.assign(1, trace.discards() ? kDiscardTrace : 0);
    message_.insert(message_.end(), genes.begin(), genes.end());
    return carry(trace, {});
  }

  bool makesGenomes() const override { return true; }
  std::optional<double> makeAndScore(const GenomeRecipe& recipe, std::span<int> genes, int /*method*/,
                                     Output& trace) override {
    message_.assign(1, kMakeHere | (trace.discards() ? kDiscardTrace : 0) | (genes.empty() ? 0 : kGenesBack));
    writeRecipe(recipe, message_);
    return carry(trace, genes);
  }

  void parentsAre(std::span<const std::uint64_t> ids, std::span<const NewParent> newParents) override {
    courier_->announce(ids, newParents);
  }

 private:
  std::optional<double> carry(Output& trace, std::span<int> genesBack) {
    Errand errand;
    errand.rank = rank_;
    errand.tag = tag_;
    errand.message = &message_;
    errand.trace = &received_;
    errand.genesBack = genesBack;
    courier_->carry(errand);
    if (!received_.empty()) trace.write(received_);
    const AnswerHeader answer = decodeAnswer(errand.answer);
    if (!answer.hasScore) return std::nullopt;
    return answer.score;
  }

  std::shared_ptr<Courier> courier_;
  int rank_;
  int tag_;
  std::vector<int> message_;
  std::string received_;
};

}  // namespace

RemoteWorkers::RemoteWorkers(int ranks, std::chrono::seconds patience)
    : ranks_(ranks), patience_(patience), rollCall_(ranks, lastResults_) {}

void RemoteWorkers::sendNetwork(const Network& network, std::int64_t purpose, int method) {
  const std::int64_t header[4] = {purpose, network.edgeCount(), network.nodeCount(), method};
  std::vector<int> ends(2 * static_cast<std::size_t>(network.edgeCount()));
  for (int e = 0; e < network.edgeCount(); ++e) {
    ends[2 * e] = network.edge(e).source;
    ends[2 * e + 1] = network.edge(e).target;
  }
  started_ = true;
  for (int rank = 1; rank < ranks_; ++rank) {
    MPI_Send(header, 4, MPI_INT64_T, rank, kStartTag, MPI_COMM_WORLD);
    sendPieces(ends.data(), ends.size(), rank, kEdgesTag);
  }
}

std::unique_ptr<RunsElsewhere> RemoteWorkers::startRuns(const Network& network, const Parameters& parameters,
                                                        SearchKind search) {
  sendNetwork(network, kStartRuns, parameters.fitnessMethod);
  std::vector<int> placesOfRank(static_cast<std::size_t>(std::max(ranks_, 1)), 0);
  for (int rank = 1; rank < ranks_; ++rank) {
    cpusOf(rank);  // every message a rank sends is received; it runs on its own CPUs
    sendParameters(parameters, search, rank);
  }
  for (int rank = 1; rank < ranks_; ++rank)
    receiveQuietly(&placesOfRank[static_cast<std::size_t>(rank)], 1, MPI_INT, rank, kPlacesTag);
  return rankRuns(placesOfRank, patience_, lostARank_);
}

GenomeScorers RemoteWorkers::start(const Network& network, const Parameters& parameters) {
  sendNetwork(network, kStartScoring, parameters.fitnessMethod);
  GenomeScorers scorers;
  if (ranks_ < 2) return scorers;
  const auto courier = std::make_shared<Courier>(ranks_, patience_, lastResults_);
  for (int rank = 1; rank < ranks_; ++rank) {
    const int threads = threadsOfRank(cpusOf(rank), network.edgeCount());
    for (int k = 0; k < kGenomesInFlightPerThread * threads; ++k)
      scorers.push_back(std::make_unique<RemoteScorer>(courier, rank, kFirstJobTag + k));
  }
  return scorers;
}

void RemoteWorkers::stop() {
  if (stopped_) return;
  stopped_ = true;
  rollCall_.finish();
  const std::int64_t header[4] = {kStartNothing, 0, 0, 0};
  for (int rank = 1; rank < ranks_; ++rank) {
    if (started_) {
      MPI_Send(nullptr, 0, MPI_BYTE, rank, kStopTag, MPI_COMM_WORLD);
    } else {
      cpusOf(rank);  // every message a rank sends is received
      MPI_Send(header, 4, MPI_INT64_T, rank, kStartTag, MPI_COMM_WORLD);
    }
  }
}

RemoteWorkers::~RemoteWorkers() { stop(); }

int RemoteWorkers::cpusOf(int rank) {
  int cpus = 0;
  receiveQuietly(&cpus, 1, MPI_INT, rank, kCpusTag);
  return cpus;
}

}  // namespace varnok::mpi
