#pragma once

#include <stdexcept>
#include <string>

namespace varnok {

// Ends the run with exit status 1, its message on standard error.
class FatalError : public std::runtime_error {
 public:
  // For failures whose message has already gone to standard output, as the
  // tool's own warnings do: nothing more is said on standard error.
  struct ReportedOnStandardOutput {};
  static constexpr ReportedOnStandardOutput kReportedOnStandardOutput{};

  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
  explicit FatalError(ReportedOnStandardOutput) : std::runtime_error(""), alreadyReported_(true) {}
  // The same, with what standard error should say when nobody can see
  // standard output (a line without the "varnok: " prefix).
  FatalError(ReportedOnStandardOutput, const std::string& echo) : std::runtime_error(echo), alreadyReported_(true) {}

  bool alreadyReported() const { return alreadyReported_; }

 private:
  bool alreadyReported_ = false;
};

}  // namespace varnok
