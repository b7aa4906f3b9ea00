#pragma once

#include <string>

namespace varnok {

// The whole content of a file. Throws a FatalError saying "cannot read <what>
// <path>: <reason>" when it cannot be read (a folder included).
std::string readWholeFile(const std::string& path, const std::string& what);

}  // namespace varnok
