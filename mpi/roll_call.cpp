#include "roll_call.h"

#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/stop_signals.h"
#include "messages.h"

namespace varnok::mpi {

namespace {

// mpirun sends SIGKILL a second after SIGTERM; a rank that is there answers
// within a few of its 2 ms pauses.
constexpr auto kAnswerWait = std::chrono::milliseconds(500);
constexpr auto kLook = std::chrono::milliseconds(5);

}  // namespace

void RollCallAnswer::answerIfStopped() {
  if (answered_ || stopSignal() == 0) return;
  answered_ = true;
  MPI_Send(nullptr, 0, MPI_BYTE, 0, kPresentTag, MPI_COMM_WORLD);
}

RollCall::RollCall(int ranks, LastResults& lastResults) : ranks_(ranks), lastResults_(lastResults) {
  if (ranks_ > 1) thread_ = std::thread([this] { watch(); });
}

void RollCall::finish() {
  finishing_ = true;
  if (thread_.joinable()) thread_.join();
}

void RollCall::watch() {
  while (stopSignal() == 0) {
    if (finishing_) return;
    std::this_thread::sleep_for(kLook);
  }
  std::vector<bool> present(static_cast<std::size_t>(ranks_), false);
  present[0] = true;
  int missing = ranks_ - 1;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (missing > 0 && std::chrono::steady_clock::now() < deadline && !finishing_) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, kPresentTag, MPI_COMM_WORLD, &flag, &status);
    if (!flag) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    MPI_Recv(nullptr, 0, MPI_BYTE, status.MPI_SOURCE, kPresentTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (!present[status.MPI_SOURCE]) {
      present[status.MPI_SOURCE] = true;
      --missing;
    }
  }
  if (finishing_ || missing == 0) return;
  for (int rank = 1; rank < ranks_; ++rank)
    if (!present[rank])
      std::fprintf(stderr,
                   "varnok-mpi: rank %d did not answer after the %s: it was lost (killed, or its host gone?), "
                   "which ends the job\n",
                   rank, signalName(stopSignal()));
  std::fflush(stderr);
  if (const std::string written = lastResults_.write(); !written.empty()) {
    std::fprintf(stderr, "varnok-mpi: %s\n", written.c_str());
    std::fflush(stderr);
  }
}

}  // namespace varnok::mpi
