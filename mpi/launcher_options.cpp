#include "launcher_options.h"

#include <cstdlib>
#include <string>

namespace varnok::mpi {

std::vector<OptionRow> launcherOptions(LauncherOptions& options) {
  return {
      {"--discard-output", "", "",
       "print nothing on standard output, as varnok does when its\n"
       "output is the null device (which mpirun hides from ranks)\n",
       [&options](const std::string&, CommandLine&) {
         options.discardOutput = true;
         return std::string();
       }},
      {"--rank-timeout", "", "S",
       "end the job, naming the rank, when a rank sends no answer\n"
       "for S seconds (and a hundred times its slowest answer);\n"
       "default 600\n",
       [&options](const std::string& value, CommandLine&) {
         char* end = nullptr;
         const long long seconds = std::strtoll(value.c_str(), &end, 10);
         if (value.empty() || *end != '\0' || seconds < 1)
           return std::string("--rank-timeout takes a whole number of seconds from 1 up");
         options.rankTimeout = std::chrono::seconds(seconds);
         return std::string();
       }},
  };
}

}  // namespace varnok::mpi
