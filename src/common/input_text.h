#pragma once

#include <string>
#include <string_view>

namespace varnok {

// The text after a leading UTF-8 byte-order mark, which editors on some
// systems put at the start of plain text files.
std::string_view withoutByteOrderMark(std::string_view text);

// A field of an input file as an error message shows it: in single quotes,
// cut to its first 40 bytes (with "..." after the quote when cut), every byte
// outside printable ASCII written as \xNN so that nothing reaches the
// terminal as a control sequence.
std::string quotedExcerpt(std::string_view field);

// Text from outside (a file name, a field) as a message shows it: whole,
// with every byte outside printable ASCII (and the backslash) as \xNN, so
// that nothing in it can move the cursor or break the line.
std::string escapedText(std::string_view text);

// A file name the same way, but with its backslashes kept: on Windows they
// are what separates the folders.
std::string escapedPath(std::string_view path);

// The text with every byte that is not part of a well-formed UTF-8 sequence
// (a stray continuation byte, a cut or overlong sequence, a surrogate,
// anything past U+10FFFF) replaced by U+FFFD, so that a page or a drawing
// made of it is well-formed. Linear in the text.
std::string validUtf8(std::string_view text);

}  // namespace varnok
