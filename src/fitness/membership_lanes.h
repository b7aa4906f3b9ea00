#pragma once

// A node's memberships in vector lanes, four to a register, for the
// balance's comparisons of two nodes' lists without branches. Internal to
// the balance.

#include <cstring>

#include "../decoding/community_list.h"

namespace varnok::lanes {

// Four ints in one vector register, the width every x86-64 processor has.
using FourInts __attribute__((vector_size(4 * sizeof(int)))) = int;

inline FourInts loadFour(const int* from) {
  FourInts four;
  std::memcpy(&four, from, sizeof four);
  return four;
}
inline void storeFour(int* to, FourInts four) { std::memcpy(to, &four, sizeof four); }

// -1 in the lanes below `length` counting from `first`, 0 in the others.
inline FourInts lanesBelow(int length, int first) { return FourInts{first, first + 1, first + 2, first + 3} < length; }

// Lane i of a turn by R holds four[(i + R) % 4]; turning by 4 - R takes a
// lane back to where it came from.
template <int R>
FourInts turn(FourInts four) {
  return __builtin_shufflevector(four, four, R & 3, (R + 1) & 3, (R + 2) & 3, (R + 3) & 3);
}

// One turn of compareFour below: the far four turned by R against v's.
template <int R, int kParts>
inline void compareTurned(const FourInts (&mine)[kParts], FourInts (&inside)[kParts], FourInts far,
                          FourInts& farMatched) {
  const FourInts turned = turn<R>(far);
  FourInts matched{};
  for (int part = 0; part < kParts; ++part) {
    const FourInts match = turned == mine[part];
    inside[part] -= match;
    matched |= match;  // a far community matches one of v's at most
  }
  farMatched |= turn<4 - R>(matched);
}

// Four of a far end's communities (-1 where unused) against v's, in lanes,
// without branches: each match adds one to v's inside count, and the lanes
// of the far four that match come back as -1. The far four are turned round
// a lane at a time, so that every pair meets once; v's unused places hold
// -2, which matches nothing.
template <int kParts>
inline FourInts compareFour(const FourInts (&mine)[kParts], FourInts (&inside)[kParts], FourInts far) {
  FourInts farMatched{};
  compareTurned<0>(mine, inside, far, farMatched);
  compareTurned<1>(mine, inside, far, farMatched);
  compareTurned<2>(mine, inside, far, farMatched);
  compareTurned<3>(mine, inside, far, farMatched);
  return farMatched;
}

// Memberships in lanes, two to a vector of ints: their communities are the
// even ints, their counts the odd ones.
inline FourInts evens(FourInts a, FourInts b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6); }
inline FourInts odds(FourInts a, FourInts b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7); }
// Four counts' increments spread back over two vectors of memberships.
inline FourInts firstPairs(FourInts increments) { return __builtin_shufflevector(FourInts{}, increments, 0, 4, 1, 5); }
inline FourInts lastPairs(FourInts increments) { return __builtin_shufflevector(FourInts{}, increments, 2, 6, 3, 7); }

// The first 4 kParts places of a list in lanes: `held` is -1 where a place
// holds a community of the node, `community` is that community or
// `unused`.
template <int kParts>
struct Lanes {
  FourInts ints[2 * kParts];
  FourInts community[kParts];
  FourInts counts[kParts];
  FourInts held[kParts];
};
static_assert(sizeof(NodeMembership) == 2 * sizeof(int));

template <int kParts>
Lanes<kParts> lanesOf(const NodeMembership* members, int length, int unused) {
  Lanes<kParts> lanes;
  const int* ints = &members->community;
  for (int k = 0; k < 2 * kParts; ++k) lanes.ints[k] = loadFour(ints + 4 * k);
  for (int part = 0; part < kParts; ++part) {
    const FourInts counts = odds(lanes.ints[2 * part], lanes.ints[2 * part + 1]);
    lanes.counts[part] = counts;
    lanes.held[part] = lanesBelow(length, 4 * part) & (counts >= 0);
    lanes.community[part] =
        (evens(lanes.ints[2 * part], lanes.ints[2 * part + 1]) & lanes.held[part]) | (~lanes.held[part] & unused);
  }
  return lanes;
}

// The lanes' ints back in place: all of them, or only the list's own.
template <int kParts>
void storeLanes(NodeMembership* members, const Lanes<kParts>& lanes) {
  int* ints = &members->community;
  for (int k = 0; k < 2 * kParts; ++k) storeFour(ints + 4 * k, lanes.ints[k]);
}
template <int kParts>
void storeLanesWithin(NodeMembership* members, const Lanes<kParts>& lanes, int length) {
  int* ints = &members->community;
  for (int k = 0; k < 2 * kParts; ++k) {
    const FourInts own = lanesBelow(2 * length, 4 * k);
    storeFour(ints + 4 * k, (lanes.ints[k] & own) | (loadFour(ints + 4 * k) & ~own));
  }
}

// v's places turned from the edge's own community to one that matches
// nothing.
template <int kParts>
void leaveOut(Lanes<kParts>& lanes, int skipped) {
  for (FourInts& community : lanes.community) {
    const FourInts own = community == skipped;
    community = (community & ~own) | (own & -3);
  }
}

// Adds v's inside counts to its lanes' counts.
template <int kParts>
void addInside(Lanes<kParts>& lanes, const FourInts (&inside)[kParts]) {
  for (int part = 0; part < kParts; ++part) {
    lanes.ints[2 * part] += firstPairs(inside[part]);
    lanes.ints[2 * part + 1] += lastPairs(inside[part]);
  }
}

}  // namespace varnok::lanes
