// varnok-mpi: the varnok command with its evaluations spread over the ranks
// of an MPI job. Rank 0 is the command itself; every other rank scores the
// genomes that rank 0 sends it.
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/output.h"
#include "common/version.h"
#include "driver/run.h"
#include "driver/stop_signals.h"
#include "evolution/evaluation_pool.h"
#include "rank_server.h"
#include "remote_workers.h"

namespace {

constexpr std::string_view kUsage =
    "usage: mpirun -np N varnok-mpi [--discard-output] [OPTIONS] NETWORK_FILE PARAMETER_FILE\n"
    "       varnok-mpi --help | --version\n"
    "Runs varnok with its evaluations spread over the N ranks of an MPI job; rank 0\n"
    "reads the files, prints everything and writes the results (and checkpoints),\n"
    "exactly as varnok.\n"
    "  --discard-output  print nothing on standard output, as varnok does when its\n"
    "                    output is the null device (which mpirun hides from ranks)\n"
    "  --rank-timeout S  end the job, naming the rank, when a rank sends no answer\n"
    "                    for S seconds (and a hundred times its slowest answer);\n"
    "                    default 600\n"
    "The OPTIONS are varnok's (varnok --help): --seed, --threads (rank 0's own; the\n"
    "other ranks use a thread per CPU of their set), --output-dir, --quiet,\n"
    "--time-limit, --checkpoint, --checkpoint-every, --resume, --history.\n";

struct Options {
  bool discardOutput = false;
  std::chrono::seconds rankTimeout{600};
  std::vector<char*> arguments;  // the program name and what the driver takes
};

// Takes this launcher's own words out of the command line; the driver takes
// the rest. Returns the exit status when there is nothing to run.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
  options.arguments.push_back(argv[0]);
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("varnok-mpi %s\n", VARNOK_VERSION);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--discard-output") {
      options.discardOutput = true;
    } else if (std::string_view(argv[i]) == "--rank-timeout") {
      char* end = nullptr;
      const char* text = i + 1 < argc ? argv[i + 1] : "";
      const long long seconds = std::strtoll(text, &end, 10);
      if (*text == '\0' || *end != '\0' || seconds < 1) {
        std::fprintf(stderr, "varnok-mpi: --rank-timeout takes a whole number of seconds from 1 up\n");
        return 2;
      }
      options.rankTimeout = std::chrono::seconds(seconds);
      ++i;
    } else {
      options.arguments.push_back(argv[i]);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  if (provided < MPI_THREAD_MULTIPLE) {
    if (rank == 0)
      std::fprintf(stderr,
                   "varnok-mpi: this MPI library cannot be called from several threads at once "
                   "(MPI_THREAD_MULTIPLE), which varnok-mpi needs\n");
    MPI_Finalize();
    return 1;
  }
  if (rank != 0) {
    // mpirun hands a Ctrl-C or a scheduler's SIGTERM to every rank: rank 0
    // then ends the search cleanly and tells the others to stop, so the
    // first signal must not end them; a second one does.
    varnok::installCleanStop();
    varnok::searchStarts();
    varnok::mpi::serveEvaluations(rank);
    MPI_Finalize();
    return 0;
  }

  int status = 0;
  {
    Options options;
    const std::optional<int> usage = parseOptions(argc, argv, options);
    varnok::mpi::RemoteWorkers remote(ranks, options.rankTimeout);
    if (usage) {
      status = *usage;
    } else {
      if (options.discardOutput) varnok::console().discard();
      varnok::RunSettings settings;
      settings.remoteScorers = [&remote](const varnok::Network& network, const varnok::Parameters& parameters) {
        return remote.start(network, parameters);
      };
      settings.offerResultWriter = [&remote](std::function<std::string()> write) {
        remote.lastResults().offer(std::move(write));
      };
      status = varnok::run(static_cast<int>(options.arguments.size()), options.arguments.data(), settings);
    }
    std::fflush(stdout);
  }  // the other ranks are told to stop here, whatever happened
  MPI_Finalize();
  return status;
}
