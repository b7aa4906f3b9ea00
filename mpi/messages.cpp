#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "evolution/evaluation_pool.h"
#include "roll_call.h"

namespace varnok::mpi {

void receiveQuietly(void* data, int count, MPI_Datatype type, int rank, int tag, RollCallAnswer* answer) {
  MPI_Request request;
  MPI_Irecv(data, count, type, rank, tag, MPI_COMM_WORLD, &request);
  QuietWait wait;
  for (int flag = 0;;) {
    MPI_Test(&request, &flag, MPI_STATUS_IGNORE);
    if (flag) return;
    if (answer != nullptr) answer->answerIfStopped();
    wait.pause();
  }
}

MPI_Status probeQuietly(int rank, RollCallAnswer& answer) {
  MPI_Status status;
  QuietWait wait;
  for (int flag = 0;;) {
    MPI_Iprobe(rank, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (flag) return status;
    answer.answerIfStopped();
    wait.pause();
  }
}

int threadsOfRank(int cpus, int edgeCount) { return std::min(usefulWorkers(cpus, edgeCount), kMostThreadsPerRank); }

[[noreturn]] void endJob(int rank, const char* what) {
  std::fprintf(stderr, "varnok-mpi: rank %d: %s; ending the job\n", rank, what);
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::_Exit(1);
}

}  // namespace varnok::mpi
