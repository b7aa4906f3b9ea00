/*
 * Checks how the words of a command line become an action, options, two file paths and a list of
 * ignored words. Each check goes through a helper that builds an argument array as main receives
 * it and hands it to parseCommandLine. The first test covers lines that run: values, defaults,
 * repeated options and the place of options among the files. The second covers help, version and
 * refused lines, where the exact text of the problem is compared, so a reworded message must be
 * changed here too.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

// Takes the words by value, so the program name can be put in front as argv[0] without touching
// the caller's list.
CommandLine parse(std::vector<std::string> words) {
  words.insert(words.begin(), "varnok");
  // The pointers lead into the strings of words, so they are collected only after the insert,
  // which may move those strings. No null pointer closes the array; the count alone marks its end.
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, OptionsBeforeTheTwoFiles) {
  const CommandLine line = parse({"--seed", "5", "--threads=3", "-q", "--output-dir", "out", "--time-limit", "90.5",
                                  "--checkpoint=run.ckpt", "--checkpoint-every", "0", "net.txt", "par.txt"});
  // A refused line ends the test here and prints its problem, as the checks below would mean
  // little.
  ASSERT_EQ(line.action, CommandLine::Action::kRun) << line.problem;
  EXPECT_EQ(line.options.seed, 5u);
  EXPECT_EQ(line.options.threads, 3);
  EXPECT_TRUE(line.options.quiet);
  EXPECT_EQ(line.options.outputDir, "out");
  // 90.5 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(line.options.timeLimitSeconds, 90.5);
  EXPECT_EQ(line.options.checkpointPath, "run.ckpt");
  // Zero is an accepted interval and must stay distinct from the 600 that holds when the option is
  // absent.
  EXPECT_EQ(line.options.checkpointEverySeconds, 0.0);
  EXPECT_FALSE(line.options.resumePath);
  EXPECT_EQ(line.networkPath, "net.txt");
  EXPECT_EQ(line.parameterPath, "par.txt");
  EXPECT_TRUE(line.ignored.empty());

  // Without options nothing is set.
  const CommandLine plain = parse({"net.txt", "par.txt"});
  ASSERT_EQ(plain.action, CommandLine::Action::kRun);
  EXPECT_FALSE(plain.options.seed);
  EXPECT_FALSE(plain.options.quiet);
  EXPECT_EQ(plain.options.checkpointEverySeconds, 600.0);
  EXPECT_EQ(plain.options.search, SearchKind::kClassic);
  EXPECT_EQ(parse({"--search", "scaled", "a", "b"}).options.search, SearchKind::kScaled);
  // When an option is repeated, the last one counts.
  EXPECT_EQ(parse({"--search=scaled", "--search=classic", "a", "b"}).options.search, SearchKind::kClassic);
  EXPECT_EQ(plain.options.genes, GeneWidth::kAuto);
  EXPECT_EQ(parse({"--genes", "16", "a", "b"}).options.genes, GeneWidth::k16);
  EXPECT_EQ(parse({"--genes=16", "--genes=32", "a", "b"}).options.genes, GeneWidth::k32);
  // A later auto takes back an earlier width.
  EXPECT_EQ(parse({"--genes=16", "--genes", "auto", "a", "b"}).options.genes, GeneWidth::kAuto);

  // After the files, the options still count (as GNU tools take them);
  // other words there are only ignored, and "--" makes every word a file.
  const CommandLine after = parse({"net.txt", "par.txt", "--seed", "5", "extra", "-q", "-", "--", "--seed=7"});
  ASSERT_EQ(after.action, CommandLine::Action::kRun) << after.problem;
  EXPECT_EQ(after.options.seed, 5u);
  EXPECT_TRUE(after.options.quiet);
  EXPECT_EQ(after.networkPath, "net.txt");
  // The 5 belongs to --seed and is not listed. After "--" the word --seed=7 is a surplus file, so
  // it lands here and the seed stays 5.
  EXPECT_EQ(after.ignored, (std::vector<std::string>{"extra", "-", "--seed=7"}));

  // "--" ends the options, so a file may start with a dash; "-" is a file.
  const CommandLine dashed = parse({"--", "-net.txt", "-"});
  ASSERT_EQ(dashed.action, CommandLine::Action::kRun);
  EXPECT_EQ(dashed.networkPath, "-net.txt");
  EXPECT_EQ(dashed.parameterPath, "-");
  // A resumed run checks the seed against its checkpoint.
  EXPECT_EQ(parse({"--seed=4294967295", "--resume", "x", "a", "b"}).options.seed, 4294967295u);
  // 4294967295 is 2^32 - 1, the largest seed taken; the next test has one more refused.
  EXPECT_EQ(parse({"--seed=4294967295", "a", "b"}).options.seed, 4294967295u);
}

TEST(CommandLine, HelpVersionAndBadUsage) {
  EXPECT_EQ(parse({"--help"}).action, CommandLine::Action::kHelp);
  // Help is given although a file is missing; net.txt alone is a usage error below.
  EXPECT_EQ(parse({"-h", "net.txt"}).action, CommandLine::Action::kHelp);
  EXPECT_EQ(parse({"--version"}).action, CommandLine::Action::kVersion);
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  };
  // An empty problem stands for missing files, where no single word is to blame. Limits are tried
  // just outside: 0 and 4097 for threads from 1 to 4096. 1e400 is well formed but too large for a
  // double. An unknown option is named without its value, so --time-limt=0.2 gives --time-limt,
  // and an escape byte is shown as the text \x1b, so that a terminal does not act on it.
  const Case cases[] = {
      {{}, ""},
      {{"net.txt"}, ""},
      {{"--seed", "-1", "a", "b"}, "--seed takes a whole number of seconds from 0 to 4294967295, not '-1'"},
      {{"--seed", "4294967296", "a", "b"},
       "--seed takes a whole number of seconds from 0 to 4294967295, not '4294967296'"},
      {{"--seed", "12x", "a", "b"}, "--seed takes a whole number of seconds from 0 to 4294967295, not '12x'"},
      {{"--threads", "0", "a", "b"}, "--threads takes a number from 1 to 4096, not '0'"},
      {{"--threads", "4097", "a", "b"}, "--threads takes a number from 1 to 4096, not '4097'"},
      {{"--time-limit", "-5", "a", "b"}, "--time-limit takes a number of seconds such as 3600 or 0.5, not '-5'"},
      {{"--time-limit", "1e400", "a", "b"}, "--time-limit takes a number of seconds such as 3600 or 0.5, not '1e400'"},
      {{"--checkpoint-every", "soon", "a", "b"},
       "--checkpoint-every takes a number of seconds such as 3600 or 0.5, not 'soon'"},
      {{"--output-dir=", "a", "b"}, "--output-dir takes a folder"},
      {{"--search", "Scaled", "a", "b"}, "--search takes classic or scaled, not 'Scaled'"},
      {{"--search=", "a", "b"}, "--search takes classic or scaled, not ''"},
      {{"--genes", "8", "a", "b"}, "--genes takes 16, 32 or auto, not '8'"},
      {{"--seed"}, "--seed needs a value"},
      {{"--quiet=yes", "a", "b"}, "--quiet takes no value"},
      {{"--colour", "a", "b"}, "unknown option --colour"},
      {{"-x\x1b[2J", "a", "b"}, "unknown option -x\\x1b[2J"},
      {{"a", "b", "--seed"}, "--seed needs a value"},
      {{"a", "b", "--threads=0"}, "--threads takes a number from 1 to 4096, not '0'"},
      // A mistyped option after the files is as wrong as before them.
      {{"a", "b", "--time-limt", "0.2"}, "unknown option --time-limt"},
      {{"a", "b", "extra", "--time-limt=0.2"}, "unknown option --time-limt"},
      {{"a", "b", "-Q"}, "unknown option -Q"},
      {{"a", "--colour", "b"}, "unknown option --colour"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse(c.words);
    // For the first two cases the problem is empty, so only the action shows that the line was
    // refused.
    EXPECT_EQ(line.action, CommandLine::Action::kUsageError) << c.problem;
    EXPECT_EQ(line.problem, c.problem);
  }
}

}  // namespace
}  // namespace varnok
