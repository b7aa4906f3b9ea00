// One table of options per program: it parses, it is what the man pages
// list, and the shell completion made from it completes.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../mpi/launcher_options.h"
#include "driver/command_line.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::readFile;

// The options a man page lists: the first option on each line after .TP in
// its OPTIONS section.
std::set<std::string> manPageOptions(const std::string& page) {
  std::set<std::string> names;
  const std::string text = readFile(std::string(VARNOK_SOURCE_DIR) + "/doc/" + page);
  const std::size_t start = text.find("\n.SH OPTIONS\n");
  const std::size_t end = text.find("\n.SH ", start + 1);
  const std::string section = text.substr(start, end - start);
  const std::regex entry(R"(\n\.TP\n\.BR? ?I? ?((\\-)+[a-z\\-]+))");
  for (std::sregex_iterator it(section.begin(), section.end(), entry), stop; it != stop; ++it) {
    std::string name = (*it)[1];
    name = std::regex_replace(name, std::regex(R"(\\-)"), "-");
    names.insert(name);
  }
  return names;
}

std::set<std::string> listed(const std::vector<OptionRow>& rows) {
  std::set<std::string> names;
  for (const OptionRow& row : rows)
    if (!row.help.empty()) names.insert(std::string(row.shortName.empty() ? row.name : row.shortName));
  return names;
}

TEST(OptionTable, TheManPagesListWhatHelpLists) {
  EXPECT_EQ(manPageOptions("varnok.1"), listed(commandOptions()));
  mpi::LauncherOptions unused;
  EXPECT_EQ(manPageOptions("varnok-mpi.1"), listed(mpi::launcherOptions(unused)));
  const std::string help = commandHelp();
  EXPECT_NE(help.find(optionList(commandOptions())), std::string::npos);
}

TEST(OptionTable, EveryOptionTakesTheValueItsHelpNames) {
  const std::map<std::string_view, std::string> samples = {{"S", "7"},         {"N", "2"},    {"DIR", "out"},
                                                           {"FILE", "f.x"},    {"K", "3"},    {"SECONDS", "1.5"},
                                                           {"KIND", "scaled"}, {"BITS", "16"}};
  for (const OptionRow& row : commandOptions()) {
    if (row.name == "--help" || row.name == "--version") continue;
    std::vector<const char*> argv{"varnok", row.name.data()};
    std::string value;
    if (!row.valueName.empty()) {
      ASSERT_TRUE(samples.count(row.valueName)) << row.name << " " << row.valueName;
      value = samples.at(row.valueName);
      argv.push_back(value.c_str());
    }
    std::string name(row.name);
    argv[1] = name.c_str();
    argv.push_back("net.txt");
    argv.push_back("par.txt");
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, CommandLine::Action::kRun) << row.name << ": " << line.problem;
    EXPECT_EQ(line.networkPath, "net.txt") << row.name;
  }
}

#if defined(VARNOK_COMPLETION_DIR)
// What bash's completion offers for the words typed, the last being completed.
std::string completes(const std::string& program, const std::string& words) {
  const std::string script = "source '" VARNOK_COMPLETION_DIR "/" + program + "'; COMP_WORDS=(" + program + " " +
                             words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _" +
                             (program == "varnok" ? "varnok" : "varnok_mpi") + "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return testing::runProgram("/bin/bash", {"-c", script}, VARNOK_SOURCE_DIR).out;
}

TEST(OptionTable, TheCompletionCompletesFromTheTable) {
  EXPECT_EQ(completes("varnok", "--thr"), "--threads\n");
  EXPECT_EQ(completes("varnok", "--checkpoint"), "--checkpoint\n--checkpoint-every\n");
  EXPECT_EQ(completes("varnok", "--seed ''"), "\n");                    // a number: nothing to offer
  EXPECT_EQ(completes("varnok", "--output-dir exampl"), "examples\n");  // folders only
  EXPECT_EQ(completes("varnok-mpi", "--rank"), "--rank-timeout\n");
}
#endif

}  // namespace
}  // namespace varnok
