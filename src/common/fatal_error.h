#pragma once

#include <stdexcept>
#include <string>

namespace varnok {

// Ends the run with exit status 1. The message, when not empty, goes to
// standard error; an empty one means the reason is already on standard output.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace varnok
