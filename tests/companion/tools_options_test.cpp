// varnok-tools' subcommand table: each option a subcommand takes is in its
// --help and in the man page, and the completion made from the table
// completes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../test_support.h"
#include "commands.h"

namespace varnok::tools {
namespace {

using testing::readFile;

TEST(ToolsOptions, EveryOptionIsInItsHelpAndTheManPage) {
  const std::string page = readFile(std::string(VARNOK_SOURCE_DIR) + "/doc/varnok-tools.1");
  const std::string manText = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  for (const Subcommand& subcommand : subcommands()) {
    const std::string help(*subcommand.help);
    // An option may be documented by its short form ("-o" for "--output").
    const auto shown = [&](const std::string& name, const std::string& text) {
      if (text.find(name) != std::string::npos) return true;
      for (const auto& [alias, option] : subcommand.options->aliases)
        if (option == name && text.find(alias) != std::string::npos) return true;
      return false;
    };
    for (const auto* names : {&subcommand.options->valued, &subcommand.options->flags})
      for (const std::string& name : *names) {
        EXPECT_TRUE(shown(name, help)) << subcommand.name << " --help lacks " << name;
        if (name.rfind("--", 0) == 0) {
          EXPECT_TRUE(shown(name, manText)) << "varnok-tools(1) lacks " << subcommand.name << " " << name;
        }
      }
  }
}

#if defined(VARNOK_COMPLETION_DIR)
std::string completes(const std::string& words) {
  const std::string script =
      "source '" VARNOK_COMPLETION_DIR "/varnok-tools'; COMP_WORDS=(varnok-tools " + words +
      "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _varnok_tools; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return testing::runProgram("/bin/bash", {"-c", script}, VARNOK_SOURCE_DIR).out;
}

TEST(ToolsOptions, TheCompletionCompletesSubcommandsThenTheirOptions) {
  EXPECT_EQ(completes("rep"), "report\n");
  EXPECT_EQ(completes("report --cons"), "--consensus\n");
  EXPECT_EQ(completes("compare --j"), "--json\n");
  EXPECT_EQ(completes("summary --cons"), "\n");  // summary takes no such option
}
#endif

}  // namespace
}  // namespace varnok::tools
