#pragma once

#include <span>
#include <vector>

#include "../common/huge_page_allocator.h"
#include "../common/output.h"
#include "../decoding/community_list.h"
#include "../decoding/community_signature.h"
#include "../network/network.h"

namespace varnok {

// Which ids a caller reads from the decoded communities: partition density
// needs only the counts, the balance measures each node's communities, the
// q value the node ids, the report everything. What nobody reads is not
// built.
enum class DecodedIds { kCountsOnly, kMemberships, kNodes, kNodesAndEdges };

// Genome to link communities. Each gene points an edge at another edge (or at
// itself); the components that these pointers form are the communities, and
// a node joins each community in which one of its edges lies. Shared nodes are
// then pruned with the rule of chooseCommunitiesToLeave(), one node at a time
// in id order, each seeing the counts that the earlier removals left.
//
// Cost: linear in edges plus nodes plus trace bytes. A node's memberships are
// found in the order of its entries, which is all that pruning needs; lists
// sorted by id come from passes in id order, gains come from counts, and
// removals are only marked until one compaction at the end. The scratch
// tables live in the decoder and are reused from call to call, so one decoder
// serves one thread.
//
// Memory touched: about 16 bytes per edge plus 24 per community and 4 per
// node for the counts, more for the ids a caller asks for; the per-edge
// labelling table is reused for the memberships once the entries hold their
// communities, and lent as it stands, each membership with the node's
// edges in it, to a reader that counts on from there. Lending adds a
// signature of 16 bytes a node and the list of edges whose ends may share
// more than their own community.
class GenomeDecoder {
 public:
  // From this many edges the labelling table (8 bytes an edge) no longer
  // fits in a core's own cache (1 MB of L2 on the machines we measure), and
  // a union-find with prefetched reads beats the walk, whose every step
  // waits on the one before: measured 0.87-0.92 of the walk's time at 10^6
  // edges (in the shared L3) and 0.52 at 10^7 (past it), while the walk is
  // 1-5 % faster at 10^4 and 10^5.
  static constexpr int kUnionFindFromEdges = 1 << 18;

  // Reserves its scratch tables at their largest sizes up front, so that
  // nothing is reallocated during the run, but touches none of them:
  // building a decoder is cheap wherever it happens, and the first
  // decoding fills the memory in on its own thread. Networks of at least
  // `unionFindFromEdges` edges are labelled by union-find where no edge
  // order is asked for (tests lower it); the result is the same either way.
  explicit GenomeDecoder(const Network& network, int unionFindFromEdges = kUnionFindFromEdges);

  // The communities of the genome (one gene per edge, each a valid edge id),
  // valid until the next call, with the ids that `ids` asks for. The trace
  // (communities and memberships before pruning) and any message go to
  // `trace`; nothing is formatted when it discards.
  const CommunityList& decodeCommunities(std::span<const int> genes, Output& trace,
                                         DecodedIds ids = DecodedIds::kNodesAndEdges);

  // After a decoding with kMemberships: the list's memberships, their
  // counts writable, until the next decoding.
  MembershipTable membershipTable();

  // The bytes each scratch table holds written now, one figure a table in
  // a fixed order: what the last decoding touched of the reserved room
  // (the walk's stack, emptied after each walk, at all its room). Constant
  // time.
  std::vector<std::size_t> tableBytes() const;

 private:
  void groupEdges(std::span<const int> genes, bool keepJoinOrder);
  void walkEdges(std::span<const int> genes, bool keepJoinOrder);
  void uniteEdges(std::span<const int> genes);
  int rootOf(int e);
  void listEdges();
  template <bool kSignatures>
  void findMemberships();
  void placeNodes();
  void writeCommunityTrace(Output& out) const;
  void writeMembershipTrace(Output& out);
  void pruneOverlaps(Output& messages, bool markEdges, bool markNodes);
  void pruneNode(int v, Output& messages, bool markEdges, bool markNodes);
  void finishList(DecodedIds ids);
  void lendMemberships();

  struct GeneAndLabel {
    int gene;
    int label;  // the edge's community, or -1 before it has one (union-find: its parent, then its community)
  };
  // Node v's memberships, in the order v's entries first reach each
  // community, each with v's live edges in it (-1 once v has left it).
  using Membership = NodeMembership;
  // One table serves both passes: per edge while labelling, then per
  // membership once every entry holds its edge's community.
  union EdgeOrMembership {
    GeneAndLabel edge;
    Membership membership;
  };
  struct LabelledEdge {
    int edge;
    int community;
  };
  // Per community: its counts, live while pruning, and the node most
  // recently found in it with that node's membership index (one cache line
  // holds them all).
  struct CommunityState {
    int edges;
    int nodes;
    int lastNode;
    int memberIndex;
  };

  const Network& network_;
  const bool unionFind_;
  CommunityList list_;
  int communityCount_ = 0;

  LargeVector<EdgeOrMembership> edgesThenMemberships_;
  LargeVector<LabelledEdge> joinOrder_;  // edges in the order they joined their community
  std::vector<int> walk_;
  LargeVector<CommunityState> communities_;
  LargeVector<int> cursor_;

  // Per incident entry: first its edge's community, then the index of that
  // membership among all of them, or -1 once pruning has taken the edge out;
  // when the list lends its memberships, last, per edge at its lower end,
  // the community that keeps it.
  LargeVector<int> entryMembership_;
  // Node v's memberships are edgesThenMemberships_[memberStart_[v] ..
  // memberStart_[v+1]-1].
  LargeVector<int> memberStart_;
  LargeVector<int> memberNodeSlot_;     // where v stands in the community's node ids
  LargeVector<int> sortedMemberships_;  // the trace's memberships, ascending per node
  // Per node, of the communities its entries reach (before pruning, which
  // only takes communities away): read at random, on huge pages.
  LargeVector<CommunitySignature> signatures_;
  const CommunityBits bits_;
  // Grown as edges are listed and read in order: on ordinary pages, which
  // a short list leaves mostly untouched.
  std::vector<int> compared_;

  LargeVector<char> edgeRemoved_;      // per edge id
  LargeVector<char> nodeSlotRemoved_;  // per position of the node ids
  // One node's scratch, as long as the largest degree.
  std::vector<double> gains_;
  std::vector<int> nodeCommunities_;
  std::vector<char> leaves_;
  std::vector<int> leavingSlots_;  // the far ends of the edges a node takes out
  bool anyRemoval_ = false;
};

}  // namespace varnok
