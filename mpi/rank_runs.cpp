#include "rank_runs.h"

#include <mpi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "evolution/evaluation_pool.h"
#include "evolution/many_runs_plan.h"
#include "evolution/run_plan.h"
#include "messages.h"
#include "roll_call.h"

namespace varnok::mpi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAliveEvery = std::chrono::seconds(1);

// A run's answer as bytes, in the order they are put: the ranks of one job
// share their byte order.
class Bytes {
 public:
  template <typename T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const char* at = reinterpret_cast<const char*>(&value);
    text.append(at, sizeof value);
  }
  void putText(const std::string& piece) {
    put(static_cast<std::uint64_t>(piece.size()));
    text += piece;
  }

  std::string text;
};

class BytesReader {
 public:
  explicit BytesReader(const std::string& text) : text_(text) {}
  template <typename T>
  T get() {
    T value{};
    if (at_ + sizeof value > text_.size()) throw std::runtime_error("a run's answer is cut short");
    std::memcpy(&value, text_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::string getText() {
    const auto length = get<std::uint64_t>();
    if (length > text_.size() - at_) throw std::runtime_error("a run's answer is cut short");
    std::string piece = text_.substr(at_, length);
    at_ += length;
    return piece;
  }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

std::string encodeRun(const RunMadeElsewhere& made) {
  Bytes bytes;
  bytes.put(static_cast<std::uint8_t>(made.wrote));
  bytes.putText(made.failure);
  bytes.putText(made.report);
  bytes.putText(made.community);
  bytes.put(made.fitness);
  bytes.put(static_cast<std::int64_t>(made.generation));
  bytes.put(static_cast<std::int32_t>(made.ending));
  bytes.put(static_cast<std::int32_t>(made.stop));
  bytes.put(static_cast<std::uint64_t>(made.cover.size()));
  for (const std::vector<int>& community : made.cover) {
    bytes.put(static_cast<std::uint64_t>(community.size()));
    for (const int node : community) bytes.put(static_cast<std::int32_t>(node));
  }
  return std::move(bytes.text);
}

RunMadeElsewhere decodeRun(const std::string& text) {
  BytesReader bytes(text);
  RunMadeElsewhere made;
  made.wrote = bytes.get<std::uint8_t>() != 0;
  made.failure = bytes.getText();
  made.report = bytes.getText();
  made.community = bytes.getText();
  made.fitness = bytes.get<double>();
  made.generation = static_cast<int>(bytes.get<std::int64_t>());
  made.ending = static_cast<SearchEnding>(bytes.get<std::int32_t>());
  made.stop = static_cast<RunStop>(bytes.get<std::int32_t>());
  const auto communities = bytes.get<std::uint64_t>();
  // A count past the bytes that follow throws at the first missing one.
  for (std::uint64_t c = 0; c < communities; ++c) {
    std::vector<int>& community = made.cover.emplace_back();
    const auto nodes = bytes.get<std::uint64_t>();
    for (std::uint64_t k = 0; k < nodes; ++k) community.push_back(bytes.get<std::int32_t>());
  }
  return made;
}

// Long texts travel as their length, then in pieces.
void sendText(const std::string& text, int rank, int tag) {
  const std::uint64_t length = text.size();
  MPI_Send(&length, 1, MPI_UINT64_T, rank, tag, MPI_COMM_WORLD);
  sendPieces(text.data(), text.size(), rank, tag);
}

// The places of the ranks, one per run a rank takes at once, in turn over
// the ranks (the first run of every rank, then the second...), so that
// the first runs spread over all of them.
class RankRuns : public RunsElsewhere {
 public:
  RankRuns(const std::vector<int>& placesOfRank, std::chrono::seconds patience, std::atomic<bool>& anyLost)
      : patience_(patience), anyLost_(anyLost), heard_(placesOfRank.size()), lost_(placesOfRank.size()) {
    const int most = placesOfRank.empty() ? 0 : *std::max_element(placesOfRank.begin(), placesOfRank.end());
    for (int slot = 0; slot < most; ++slot) {
      for (std::size_t rank = 1; rank < placesOfRank.size(); ++rank)
        if (slot < placesOfRank[rank]) places_.push_back({static_cast<int>(rank), slot});
    }
  }

  int places() const override { return static_cast<int>(places_.size()); }
  bool lost(int place) const override { return lost_[static_cast<std::size_t>(places_[place].rank)]; }

  RunMadeElsewhere run(int place, std::uint32_t seed, std::optional<double> secondsLeft) override {
    const auto [rank, slot] = places_[static_cast<std::size_t>(place)];
    const std::int64_t order[3] = {slot, seed, secondsLeft ? std::llround(*secondsLeft * 1000.0) : -1};
    MPI_Send(order, 3, MPI_INT64_T, rank, kRunTag, MPI_COMM_WORLD);
    heardFrom(rank);
    const int answerTag = kFirstRunDoneTag + slot;
    QuietWait wait;
    while (true) {
      // The rank's word that it is there serves all its places: whichever
      // of them takes it (a matched probe, so that only one does) tells the
      // others.
      int flag = 0;
      MPI_Message word;
      MPI_Improbe(rank, kAliveTag, MPI_COMM_WORLD, &flag, &word, MPI_STATUS_IGNORE);
      if (flag) {
        MPI_Mrecv(nullptr, 0, MPI_BYTE, &word, MPI_STATUS_IGNORE);
        heardFrom(rank);
        continue;
      }
      MPI_Iprobe(rank, answerTag, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
      if (flag) break;
      if (Clock::now() - Clock::time_point(Clock::duration(heard_[static_cast<std::size_t>(rank)].load())) >
          patience_) {
        lost_[static_cast<std::size_t>(rank)] = true;
      }
      if (lost_[static_cast<std::size_t>(rank)]) {
        anyLost_ = true;
        RunMadeElsewhere lostRun;
        lostRun.failure = "rank " + std::to_string(rank) + " sent nothing for " + std::to_string(patience_.count()) +
                          " s, so its run is lost (stopped, or its host gone?)";
        return lostRun;
      }
      wait.pause();
    }
    std::uint64_t length = 0;
    MPI_Recv(&length, 1, MPI_UINT64_T, rank, answerTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    std::string text(length, '\0');
    receivePieces(text.data(), text.size(), rank, answerTag);
    heardFrom(rank);
    try {
      return decodeRun(text);
    } catch (const std::exception& error) {
      RunMadeElsewhere broken;
      broken.failure = std::string("rank ") + std::to_string(rank) + ": " + error.what();
      return broken;
    }
  }

 private:
  struct Place {
    int rank;
    int slot;
  };

  void heardFrom(int rank) {
    std::atomic<Clock::rep>& heard = heard_[static_cast<std::size_t>(rank)];
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep before = heard.load();
    while (before < now && !heard.compare_exchange_weak(before, now)) {
    }
  }

  std::chrono::seconds patience_;
  std::atomic<bool>& anyLost_;
  std::vector<Place> places_;
  std::vector<std::atomic<Clock::rep>> heard_;  // by rank: when it last sent anything
  std::vector<std::atomic<bool>> lost_;         // by rank
};

}  // namespace

std::unique_ptr<RunsElsewhere> rankRuns(const std::vector<int>& placesOfRank, std::chrono::seconds patience,
                                        std::atomic<bool>& anyLost) {
  return std::make_unique<RankRuns>(placesOfRank, patience, anyLost);
}

void sendParameters(const Parameters& parameters, SearchKind search, int rank) {
  const double values[7] = {static_cast<double>(parameters.terminationMode),
                            static_cast<double>(parameters.maxGenerations),
                            parameters.crossoverProbability,
                            parameters.mutationProbability,
                            static_cast<double>(parameters.populationSize),
                            static_cast<double>(parameters.fitnessMethod),
                            search == SearchKind::kScaled ? 1.0 : 0.0};
  MPI_Send(values, 7, MPI_DOUBLE, rank, kParametersTag, MPI_COMM_WORLD);
}

Parameters receiveParameters(RollCallAnswer& rollCall, SearchKind& search) {
  double values[7] = {};
  receiveQuietly(values, 7, MPI_DOUBLE, 0, kParametersTag, &rollCall);
  search = values[6] == 1.0 ? SearchKind::kScaled : SearchKind::kClassic;
  Parameters parameters;
  parameters.terminationMode = static_cast<int>(values[0]);
  parameters.maxGenerations = static_cast<int>(values[1]);
  parameters.crossoverProbability = values[2];
  parameters.mutationProbability = values[3];
  parameters.populationSize = static_cast<int>(values[4]);
  parameters.fitnessMethod = static_cast<int>(values[5]);
  return parameters;
}

void serveRuns(int rank, const Network& network, const Parameters& parameters, SearchKind search, int cpus,
               RollCallAnswer& rollCall) {
  const std::shared_ptr<const EdgeSimilarity> tables = makeSearchTables(network, search);
  // As many runs at once as CPUs, as a machine of its own would take.
  const int places = runsAtOnce(cpus, network, parameters);
  MPI_Send(&places, 1, MPI_INT, 0, kPlacesTag, MPI_COMM_WORLD);
  const int threads = std::max(1, cpus / places);
  // All along, a thread tells rank 0 now and then that this rank is there,
  // and answers the roll call after a stop signal.
  std::atomic<bool> serving{true};
  std::thread alive([&] {
    Clock::time_point said = Clock::now() - kAliveEvery;
    while (serving) {
      if (Clock::now() - said >= kAliveEvery) {
        MPI_Send(nullptr, 0, MPI_BYTE, 0, kAliveTag, MPI_COMM_WORLD);
        said = Clock::now();
      }
      rollCall.answerIfStopped();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // Rank 0 orders a place's next run only once it has the answer to its last.
  std::vector<std::thread> slots(static_cast<std::size_t>(places));
  QuietWait wait;
  while (true) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (!flag) {
      wait.pause();
      continue;
    }
    wait.reset();
    if (status.MPI_TAG == kStopTag) {
      MPI_Recv(nullptr, 0, MPI_BYTE, 0, kStopTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      break;
    }
    if (status.MPI_TAG != kRunTag) endJob(rank, "unexpected message from rank 0");
    std::int64_t order[3] = {};
    MPI_Recv(order, 3, MPI_INT64_T, 0, kRunTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (order[0] < 0 || order[0] >= places) endJob(rank, "rank 0 named a place this rank does not have");
    std::thread& slot = slots[static_cast<std::size_t>(order[0])];
    if (slot.joinable()) slot.join();
    slot = std::thread([&network, &parameters, &tables, search, threads, order] {
      std::optional<double> secondsLeft;
      if (order[2] >= 0) secondsLeft = static_cast<double>(order[2]) / 1000.0;
      const RunMadeElsewhere made = runWholeSearch(network, parameters, static_cast<std::uint32_t>(order[1]),
                                                   secondsLeft, threads, search, tables);
      sendText(encodeRun(made), 0, kFirstRunDoneTag + static_cast<int>(order[0]));
    });
  }
  for (std::thread& slot : slots)
    if (slot.joinable()) slot.join();
  serving = false;
  alive.join();
}

}  // namespace varnok::mpi
