#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "../common/fatal_error.h"
#include "../evolution/parameters.h"
#include "../evolution/search_types.h"
#include "../network/network.h"

namespace varnok {

// Saves the search as it stands at a boundary, with the seed it started
// from and digests of its network and parameters (a scaled search's
// parameters digest differs from a classic one's). Linear in the
// population's genes, written as edge ids however they are held; throws FatalError "cannot write PATH: reason".
void saveSearchCheckpoint(const std::string& path, std::uint32_t seed, const Network& network,
                          const Parameters& parameters, SearchKind search, const SearchBoundary& boundary);

// A saved search and the seed its run started from.
struct SavedSearch {
  std::uint32_t seed = 0;
  SearchState state;
};

// Loads a saved search made on this network with these parameters and
// this search. A file that is not a whole checkpoint of this format, or was
// made on another network, with other parameters or the other search,
// throws FatalError with one line that says so. Linear in the file's size;
// holds the population once, its genes `packed` in 16 bits or as edge ids
// (the file holds edge ids either way).
SavedSearch loadSearchCheckpoint(const std::string& path, const Network& network, const Parameters& parameters,
                                 SearchKind search = SearchKind::kClassic, bool packed = false);

// A boundary observer that saves to `path` where the search ends and at the
// first boundary `everySeconds` after the last save (0: at every boundary).
// A save that fails goes to `failed`, and the search goes on; one that
// works is told to `saved`, when given. The observer holds the path's lock
// file (checkpointLockPath) while it lives: throws FatalError when another
// run holds it.
BoundaryObserver periodicCheckpoints(const std::string& path, double everySeconds, std::uint32_t seed,
                                     const Network& network, const Parameters& parameters, SearchKind search,
                                     std::function<void(const FatalError&)> failed, std::function<void()> saved = {});

}  // namespace varnok
