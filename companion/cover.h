#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "covers/cover.h"
#include "name_table.h"

namespace varnok::tools {

// A cover read from a file numbers its named nodes in a NameTable that two
// covers can share.
using varnok::Cover;

// One community per line. Names are separated by TABs when the line holds
// one (so names may contain spaces, as label writes them), otherwise by
// white space; a name repeated in a line counts once; lines starting with
// "#" and lines without names are skipped. Linear in the content.
Cover readCover(std::string_view content, NameTable& names);
// The same for a file (gzipped is fine; "-" is standard input), read a
// block at a time, so that only the communities are held.
Cover readCoverFile(const std::string& path, const std::string& what, NameTable& names);

// How many distinct nodes the cover holds.
int coveredNodeCount(const Cover& cover, int universe);

}  // namespace varnok::tools
