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
#include "launcher_options.h"
#include "rank_server.h"
#include "remote_workers.h"

namespace {

constexpr std::string_view kUsage =
    "usage: mpirun -np N varnok-mpi [OPTIONS] NETWORK_FILE PARAMETER_FILE\n"
    "       varnok-mpi --help | --version\n"
    "Runs varnok with its evaluations spread over the N ranks of an MPI job; rank 0\n"
    "reads the files, prints everything and writes the results (and checkpoints),\n"
    "exactly as varnok.\n";
constexpr std::string_view kAfterOptions =
    "and varnok's (varnok --help): --seed, --threads (rank 0's own; the other ranks\n"
    "use a thread per CPU of their set), --output-dir, --quiet, --time-limit,\n"
    "--checkpoint, --checkpoint-every, --resume, --history, --search, --runs (each\n"
    "rank whole runs, a run a CPU; not with --checkpoint, --resume or --history).\n";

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
  bool lostARank = false;
  {
    varnok::mpi::LauncherOptions options;
    const std::vector<varnok::OptionRow> own = varnok::mpi::launcherOptions(options);
    const varnok::CommandLine line = varnok::parseCommandLine(argc, argv, own);
    varnok::mpi::RemoteWorkers remote(ranks, options.rankTimeout);
    if (line.action == varnok::CommandLine::Action::kHelp) {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      std::printf("\nOptions: its own,\n%s", varnok::optionList(own).c_str());
      std::fwrite(kAfterOptions.data(), 1, kAfterOptions.size(), stdout);
    } else if (line.action == varnok::CommandLine::Action::kVersion) {
      std::printf("varnok-mpi %s\n", VARNOK_VERSION);
    } else {
      if (options.discardOutput) varnok::console().discard();
      varnok::RunSettings settings;
      settings.remoteScorers = [&remote](const varnok::Network& network, const varnok::Parameters& parameters) {
        return remote.start(network, parameters);
      };
      settings.offerResultWriter = [&remote](std::function<std::string()> write) {
        remote.lastResults().offer(std::move(write));
      };
      settings.runsElsewhere = [&remote, &line](const varnok::Network& network, const varnok::Parameters& parameters) {
        return remote.startRuns(network, parameters, line.options.search);
      };
      settings.extraOptions = own;
      status = varnok::run(argc, argv, settings);
    }
    std::fflush(stdout);
    lostARank = remote.lostARank();
  }  // the other ranks are told to stop here, whatever happened
  if (lostARank) {
    // A lost rank would never join the job's end; what ended is written.
    std::fputs("varnok-mpi: a rank was lost, so the job ends here\n", stderr);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, status != 0 ? status : 1);
  }
  MPI_Finalize();
  return status;
}
