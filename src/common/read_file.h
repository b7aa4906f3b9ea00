#pragma once

#include <cstddef>
#include <string>

namespace varnok {

// An input of lines that has no line feed in this many bytes is no such
// input (/dev/zero, a binary stream): it is refused rather than read until
// memory runs out.
inline constexpr std::size_t kLongestFirstLine = std::size_t{256} << 20;

// The whole content of a file, or of standard input for the path "-". Throws a FatalError saying "cannot read <what>
// <path>: <reason>" when it cannot be read (a folder included), and one that
// says so when a pipe or device gives kLongestFirstLine bytes without a line
// feed.
std::string readWholeFile(const std::string& path, const std::string& what);

// The message for an input that has no line feed within that bound.
std::string noLineFeedMessage(const std::string& name);

// The same check for content read in pieces: throws when `content` has grown
// past the bound and none of it, from `checkedUpTo` on, holds a line feed.
// Returns how far it has checked. Linear in the new bytes.
std::size_t checkForLines(const std::string& content, std::size_t checkedUpTo, const std::string& name);

}  // namespace varnok
