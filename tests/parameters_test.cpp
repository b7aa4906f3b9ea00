#include "evolution/parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "common/fatal_error.h"
#include "common/output.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::TempDir;

struct Read {
  Parameters parameters;
  std::string out;
};

Read readText(const std::string& content) {
  TempDir dir;
  const std::string path = dir.write("par.txt", content);
  testing::Collected messages;
  Read read{readParameters(path, messages.out()).parameters, ""};
  read.out = messages.text();
  return read;
}

std::string readError(const std::string& content) {
  TempDir dir;
  const std::string path = dir.write("par.txt", content);
  Output nowhere(nullptr);
  try {
    readParameters(path, nowhere);
  } catch (const FatalError& error) {
    return error.what();
  }
  return "accepted";
}

TEST(Parameters, SixValuesWithAnySeparation) {
  for (const std::string content : {"0\n100\n0.8\n0.2\n50\n1\n", "0\n100\n0.8\n0.2\n50\n1", "0 100\t0.8 0.2 50 1",
                                    "0\r\n100\r\n0.8\r\n0.2\r\n50\r\n1\r\n", "0\n100\n0.8\n0.2\n50\n1\n  \n\t\n"}) {
    const Read read = readText(content);
    EXPECT_EQ(read.parameters.terminationMode, 0);
    EXPECT_EQ(read.parameters.maxGenerations, 100);
    EXPECT_EQ(read.parameters.crossoverProbability, 0.8);
    EXPECT_EQ(read.parameters.mutationProbability, 0.2);
    EXPECT_EQ(read.parameters.populationSize, 50);
    EXPECT_EQ(read.parameters.fitnessMethod, 1);
    EXPECT_EQ(read.out, "");
  }
}

TEST(Parameters, EachExtraValueDrawsOneMessage) {
  EXPECT_EQ(readText("0 100 0.8 0.2 50 1 7").out, "parafile read error!\n");
  const Read read = readText("0 100 0.8 0.2 50 1 7 8");
  EXPECT_EQ(read.out, "parafile read error!\nparafile read error!\n");
  EXPECT_EQ(read.parameters.fitnessMethod, 1);
}

TEST(Parameters, ByteOrderMarkAtTheStartIsSkipped) {
  const Read read = readText(
      "\xEF\xBB\xBF"
      "1\n100\n0.8\n0.2\n50\n1\n");
  EXPECT_EQ(read.parameters.terminationMode, 1);
  EXPECT_EQ(read.parameters.fitnessMethod, 1);
}

TEST(Parameters, LenientConversions) {
  const Read read = readText("-1 50abc abc 0.2 2.9 4");
  EXPECT_EQ(read.parameters.terminationMode, -1);
  EXPECT_EQ(read.parameters.maxGenerations, 50);
  EXPECT_EQ(read.parameters.crossoverProbability, 0.0);
  EXPECT_EQ(read.parameters.populationSize, 2);
  EXPECT_EQ(read.parameters.fitnessMethod, 4);  // not a reading error
}

TEST(Parameters, LongValuesAreReadWhole) {
  const std::string longZero = "0." + std::string(60, '0') + "5";
  EXPECT_EQ(readText("0 10 " + longZero + " 0.2 5 1").parameters.crossoverProbability, std::stod(longZero));
}

TEST(Parameters, Errors) {
  struct Case {
    std::string content;
    std::string message;  // a part of it; "accepted" when the file is fine
  };
  const Case cases[] = {
      {"0 100 0.8", "holds 3 values; six are needed, value 4 (mutation probability) is missing"},
      {"", "holds 0 values"},
      {"0 100 0.8 0.2 99999999999 1", "value 5 (population size) '99999999999' does not fit"},
      {"0 100 0.8 0.2 0 1", "population size (value 5) must be at least 1, not 0"},
      {"0 100 0.8 0.2 -3 1", "must be at least 1, not -3"},
      // Twice the population must be a 32-bit count.
      {"0 100 0.8 0.2 1073741823 1", "accepted"},
      {"0 100 0.8 0.2 1073741824 1", "population size (value 5) must be at most 1073741823"},
      {"0 1" + std::string(100, '0') + " 0.8 0.2 5 1", "(generation limit) '1000000000"},
      // Values after the sixth are ignored, whatever they hold.
      {"0 100 0.8 0.2 5 1 99999999999", "accepted"},
  };
  for (const Case& c : cases) {
    const std::string error = readError(c.content);
    if (c.message == "accepted") {
      EXPECT_EQ(error, "accepted") << c.content;
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << c.content << ": " << error;
    }
  }
  try {
    Output nowhere(nullptr);
    readParameters("no/such/par.txt", nowhere);
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read parameter file no/such/par.txt: No such file or directory");
  }
}

}  // namespace
}  // namespace varnok
